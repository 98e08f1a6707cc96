#pragma once

#include "behaviours/SpreaderAnalog.h"
#include "XML/Parsers/Spreader/KeywordInputXML.h"

namespace XML {

// "SpreaderAnalog" below an analog input: the input feeds the built-in spreader analog
// of its Type (the spinner position).
class SpreaderAnalogXML : public KeywordInputXML<SpreaderAnalog> {
public:
    SpreaderAnalogXML() : KeywordInputXML("SpreaderAnalog", "Type", "Spreader Analog XML - Unknown Type: ") {}

    void VisitSpreaderAnalog(SpreaderAnalog& behaviour) override { Bind(behaviour); }
};

} // namespace XML
