#pragma once

// One joystick of a joystick controller module, as the joystick services address it.
struct JoystickId {
    int partNumber;
    int moduleNumber;
    int joystickNumber; // 1 to 5
    int spare;          // the module's spare joystick value (0)
};

inline bool operator==(const JoystickId& a, const JoystickId& b)
{
    return a.partNumber == b.partNumber && a.moduleNumber == b.moduleNumber && a.joystickNumber == b.joystickNumber &&
           a.spare == b.spare;
}
