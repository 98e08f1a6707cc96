#pragma once

#include "XML/Parsers/Modules/Joystick/JoystickFunctionXML.h"

#include <cstdint>

namespace XML {

// "AltFunction": alternate function <Number> of a joystick; its items are named
// "<joystick>_ALT<Number>...".
class AltFunctionXML : public JoystickFunctionXML {
public:
    AltFunctionXML();

    // "Number" as well. One that is missing gives 0 and the error line "AltFunction
    // without Number  LINE: <line>"; 0 (given, missing or not a number) is refused with
    // "AltFunction number 0 is the main function  LINE: <line>": IsUsable is then false
    // and the joystick element drops the function.
    bool PopulateFromXML(const xmlNode* node) override;
    std::string GetPrefix() const override { return "_ALT" + std::to_string(m_Number); }

    std::uint8_t GetNumber() const { return m_Number; }
    bool IsUsable() const { return m_Number != 0; }

private:
    std::uint8_t m_Number = 0;
};

} // namespace XML
