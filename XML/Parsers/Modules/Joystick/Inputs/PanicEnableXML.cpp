#include "XML/Parsers/Modules/Joystick/Inputs/PanicEnableXML.h"

#include "behaviours/Switch.h"
#include "behaviours/joysticks/JoystickBase.h"
#include "behaviours/joysticks/JoystickFunctionInterface.h"

namespace XML {

PanicEnableXML::PanicEnableXML()
    : JoystickInputXML("PanicEnable", FunctionKey,
                       {&JoystickBase::GetPanic, nullptr, &JoystickFunctionInterface::AddEnable,
                        nullptr, nullptr})
{
}

} // namespace XML
