#pragma once

#include "behaviours/SpreaderDigital.h"
#include "XML/Parsers/Spreader/KeywordInputXML.h"

namespace XML {

// "SpreaderDigital" (Type attribute): the signal becomes the input of the spreader disable or lock.
class SpreaderDigitalXML : public KeywordInputXML<SpreaderDigital> {
public:
    SpreaderDigitalXML() : KeywordInputXML("SpreaderDigital", "Type", "Spreader Digital XML - Unknown Type: ") {}

    void VisitSpreaderDigital(SpreaderDigital& behaviour) override { Bind(behaviour); }
};

} // namespace XML
