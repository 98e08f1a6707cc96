#pragma once

#include "behaviours/HeaderBar.h"
#include "XML/Parsers/Spreader/NumberInputXML.h"

namespace XML {

// "HeaderBarInput": the signal becomes the input of every header bar of the number.
class HeaderBarInputXML : public NumberInputXML {
public:
    HeaderBarInputXML() : NumberInputXML("HeaderBarInput") {}

    void VisitHeaderBar(HeaderBar& bar) override
    {
        if (bar.HasNumber(GetNumber()))
            bar.AddInput(ItemName(), Local());
    }
};

} // namespace XML
