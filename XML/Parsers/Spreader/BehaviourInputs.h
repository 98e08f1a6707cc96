#pragma once

namespace XML {

// Registers the six usage elements that bind a signal to a behaviour ("Camera",
// "GeneralWarning", "HeaderBarInput", "SpreaderDigital", "SpreaderFeature",
// "SpreaderWarning") with the generic input usage. Calling it again changes nothing.
void RegisterBehaviourInputs();

} // namespace XML
