#pragma once

#include "behaviours/GeneralWarning.h"
#include "XML/Parsers/Spreader/KeywordInputXML.h"

namespace XML {

// "GeneralWarning" (Warning attribute): the signal becomes the input of a general warning.
class GeneralWarningXML : public KeywordInputXML<GeneralWarning> {
public:
    GeneralWarningXML() : KeywordInputXML("GeneralWarning", "Warning", "General Warning XML - Unknown Feature: ") {}

    void VisitGeneralWarning(GeneralWarning& behaviour) override { Bind(behaviour); }
};

} // namespace XML
