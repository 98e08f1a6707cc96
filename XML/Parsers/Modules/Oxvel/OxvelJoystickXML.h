#pragma once

#include "XML/Parsers/Modules/Joystick/SingleJoystickXML.h"

#include <cstdint>
#include <string>

namespace XML {

// "OxvelJoystick" of an "Oxvel" grip: its three-axis joystick with main and alternate
// functions, combos and panics. Its "Type" is read and changes nothing. Children of
// another kind are logged "OxvelJoystick Unknown child tag: %s LINE: %i".
class OxvelJoystickXML : public SingleJoystickXML {
public:
    OxvelJoystickXML();

    // The behaviour pass: the grip's joystick on the module, with a 250 ms selection
    // timer of its own, its functions, combos and panics; added to the list, then
    // initialised. The part name is the joystick's own.
    void Create(SystemBehaviorList* behaviours, const std::string& prefix, const std::string& partName,
                std::uint8_t moduleNumber) const;
};

} // namespace XML
