#pragma once

#include "XML/Parsers/Logic/LogicInputXML.h"

namespace XML {

// "AndInput": adds the item to every And gate of its number.
class AndInputXML : public LogicInputXML {
public:
    AndInputXML() : LogicInputXML("AndInput", "AndInput - Connection", "AndInput - Number") {}

    void VisitAnd(And& gate) override;
};

} // namespace XML
