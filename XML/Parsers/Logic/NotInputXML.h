#pragma once

#include "XML/Parsers/Logic/LogicInputXML.h"

namespace XML {

// "NotInput": makes the item the input of every Not gate of its number.
class NotInputXML : public LogicInputXML {
public:
    NotInputXML() : LogicInputXML("NotInput", nullptr, "NotInput - Number") {}

    void VisitNot(Not& gate) override;
};

} // namespace XML
