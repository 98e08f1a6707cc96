#pragma once

namespace XML {

// Registers the six usage elements that bind a signal to a behaviour ("Camera",
// "GeneralWarning", "HeaderBarInput", "SpreaderDigital", "SpreaderFeature",
// "SpreaderWarning") with the generic input usage, and the usages of analog inputs
// ("LinearAnalogSensor", "SpreaderAnalog", "LargeWing") and feedback inputs
// ("SpreaderFeedback") with their input elements. Calling it again changes nothing.
void RegisterBehaviourInputs();

} // namespace XML
