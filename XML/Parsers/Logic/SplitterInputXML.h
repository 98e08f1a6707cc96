#pragma once

#include "XML/Parsers/Logic/LogicInputXML.h"

namespace XML {

// "SplitterInput": makes the item the input of every Splitter gate of its number.
class SplitterInputXML : public LogicInputXML {
public:
    SplitterInputXML() : LogicInputXML("SplitterInput", nullptr, "SplitterInput - Number") {}

    void VisitSplitter(Splitter& gate) override;
};

} // namespace XML
