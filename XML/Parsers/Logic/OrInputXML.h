#pragma once

#include "XML/Parsers/Logic/LogicInputXML.h"

namespace XML {

// "OrInput": adds the item to every Or gate of its number.
class OrInputXML : public LogicInputXML {
public:
    OrInputXML() : LogicInputXML("OrInput", "OrInput - Connection", "OrInput - Number") {}

    void VisitOr(Or& gate) override;
};

} // namespace XML
