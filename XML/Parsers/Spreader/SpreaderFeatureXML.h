#pragma once

#include "behaviours/SpreaderFeature.h"
#include "XML/Parsers/Spreader/KeywordInputXML.h"

namespace XML {

// "SpreaderFeature" (Feature attribute): the signal becomes the input of a spreader feature button.
class SpreaderFeatureXML : public KeywordInputXML<SpreaderFeature> {
public:
    SpreaderFeatureXML() : KeywordInputXML("SpreaderFeature", "Feature", "Spreader Feature XML - Unknown Feature: ") {}

    void VisitSpreaderFeature(SpreaderFeature& behaviour) override { Bind(behaviour); }
};

} // namespace XML
