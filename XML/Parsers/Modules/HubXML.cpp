/*
 * Configures the hub element with the stem "Hub" and with analog and input children. Visiting a
 * HubModule first sets each analog number, then each State or Inverted State input.
 */
#include "XML/Parsers/Modules/HubXML.h"

#include "XML/Parsers/AnalogXML.h"
#include "modules/HubModule.h"

namespace XML {

HubXML::HubXML() : InputModuleXML("Hub", "Hub", "Hub Unknown child tag: %s LINE: %i", {Child::Analog, Child::Input}) {}

void HubXML::VisitHubModule(HubModule& hub)
{
    for (const auto& analog : GetAnalogs())
        hub.SetAnalogInput(analog->GetNumber());
    ForEachStateInput([&hub](unsigned int number, bool inverted) {
        if (inverted)
            hub.SetInvertedStateInput(static_cast<int>(number));
        else
            hub.SetStateInput(static_cast<int>(number));
    });
}

} // namespace XML
