#pragma once

#include "XML/Parsers/Logic/LogicBlockXML.h"

namespace XML {

// "Or": an OR gate, output "XML_OR<n>"; the last generic input and the last valve output consume its output.
class OrXML : public LogicBlockXML {
public:
    OrXML();

protected:
    std::shared_ptr<SystemBehavior> MakeGate(unsigned char number) const override;
};

} // namespace XML
