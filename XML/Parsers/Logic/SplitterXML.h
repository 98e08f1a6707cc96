#pragma once

#include "XML/Parsers/Logic/LogicBlockXML.h"

namespace XML {

// "Splitter": an splitter, output "XML_SPLITTER<n>"; every consumer is kept.
class SplitterXML : public LogicBlockXML {
public:
    SplitterXML();

protected:
    std::shared_ptr<SystemBehavior> MakeGate(unsigned char number) const override;
};

} // namespace XML
