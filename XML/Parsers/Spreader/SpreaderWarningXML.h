#pragma once

#include "behaviours/SpreaderWarning.h"
#include "XML/Parsers/Spreader/KeywordInputXML.h"

namespace XML {

// "SpreaderWarning" (Warning attribute): the signal becomes the input of a spreader warning sensor.
class SpreaderWarningXML : public KeywordInputXML<SpreaderWarning> {
public:
    SpreaderWarningXML() : KeywordInputXML("SpreaderWarning", "Warning", "Spreader Warning XML - Unknown Warning: ") {}

    void VisitSpreaderWarning(SpreaderWarning& behaviour) override { Bind(behaviour); }
};

} // namespace XML
