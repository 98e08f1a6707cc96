#pragma once

#include "XML/Parsers/Modules/InputModuleXML.h"

namespace XML {

// "Hub": the inputs of the hub module, which always exists. Its items are named after
// "Hub"; analog inputs and "State"/"Inverted State" inputs set the hub's input kinds,
// an input after an analog input of the same number.
class HubXML : public InputModuleXML {
public:
    HubXML();

    void VisitHubModule(HubModule& hub) override;
};

} // namespace XML
