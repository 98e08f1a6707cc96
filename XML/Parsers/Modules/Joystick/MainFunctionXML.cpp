/*
 * Configures the shared joystick-function parser for "MainFunction" and its unknown-child error
 * line.
 */
#include "XML/Parsers/Modules/Joystick/MainFunctionXML.h"

namespace XML {

MainFunctionXML::MainFunctionXML() : JoystickFunctionXML("MainFunction", "MainFunction Unknown child tag: %s LINE: %i") {}

} // namespace XML
