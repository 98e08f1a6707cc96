/*
 * Binds "ComboEnable", read with the function key, to the enable of the joystick's combo of that
 * number as a whole; switches are left alone.
 */
#include "XML/Parsers/Modules/Joystick/Inputs/ComboEnableXML.h"

#include "behaviours/Switch.h"
#include "behaviours/joysticks/JoystickBase.h"
#include "behaviours/joysticks/JoystickFunctionInterface.h"

namespace XML {

ComboEnableXML::ComboEnableXML()
    : JoystickInputXML("ComboEnable", FunctionKey,
                       {&JoystickBase::GetCombo, nullptr, &JoystickFunctionInterface::AddEnable,
                        nullptr, nullptr})
{
}

} // namespace XML
