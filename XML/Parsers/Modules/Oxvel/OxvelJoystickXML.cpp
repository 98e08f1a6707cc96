/*
 * Creates the Oxvel joystick behaviour from its parsed element: the behaviour gets the module
 * number and a timer of its own, is configured under the element's item name, is added to the
 * behaviour list and is then initialised.
 */
#include "XML/Parsers/Modules/Oxvel/OxvelJoystickXML.h"

#include "behaviours/SystemBehaviorList.h"
#include "behaviours/joysticks/Oxvel/Joystick.h"
#include "CoreData/TimerFactory.h"

namespace XML {

namespace {

const int SelectionWindowMilliseconds = 250;

} // namespace

OxvelJoystickXML::OxvelJoystickXML() : SingleJoystickXML("OxvelJoystick", "OxvelJoystick Unknown child tag: %s LINE: %i") {}

void OxvelJoystickXML::Create(SystemBehaviorList* behaviours, const std::string& prefix, const std::string&,
                              std::uint8_t moduleNumber) const
{
    auto joystick = std::make_shared<::Oxvel::Joystick>(
        moduleNumber, CoreData::TimerFactory::Make(SelectionWindowMilliseconds, false));
    BuildJoystick(*joystick, ChildPrefix(prefix));
    behaviours->Add(joystick);
    joystick->Initialize();
}

} // namespace XML
