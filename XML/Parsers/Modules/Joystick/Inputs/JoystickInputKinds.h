#pragma once

namespace XML {

// Makes the eleven joystick input elements known to the generic input usage
// ("AutoRecallEnable", "SwitchEnable", "FloatEnable", "FloatCancel", "ChainEnable",
// "PanicEnable", "JoystickOverride", "AutoRecallActivation", "JoystickEnable",
// "ComboEnable", "FunctionLimit"), so that every element that accepts a generic input
// accepts them. Registering again changes nothing.
void RegisterJoystickInputKinds();

} // namespace XML
