#pragma once

#include "XML/Parsers/Logic/LogicBlockXML.h"

namespace XML {

// "And": an AND gate, output "XML_AND<n>"; the last generic input and the last valve output consume its output.
class AndXML : public LogicBlockXML {
public:
    AndXML();

protected:
    std::shared_ptr<SystemBehavior> MakeGate(unsigned char number) const override;
};

} // namespace XML
