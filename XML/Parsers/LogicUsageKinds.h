#pragma once

namespace XML {

// Registers the generic input elements of the logic and the hub outputs ("AndInput",
// "OrInput", "NotInput", "SplitterInput", "HubOutput") with GenericInputUsageXML.
void RegisterLogicUsageKinds();

} // namespace XML
