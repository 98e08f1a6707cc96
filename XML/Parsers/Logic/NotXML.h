#pragma once

#include "XML/Parsers/Logic/LogicBlockXML.h"

namespace XML {

// "Not": an inverter, output "XML_NOT<n>"; the last generic input and the last valve output consume its output.
class NotXML : public LogicBlockXML {
public:
    NotXML();

protected:
    std::shared_ptr<SystemBehavior> MakeGate(unsigned char number) const override;
};

} // namespace XML
