#pragma once

// One joystick's entry in the interlock list that the display reads.
struct JoystickInterlockInfo {
    JoystickInterlockInfo() = default;
    JoystickInterlockInfo(const JoystickInterlockInfo&) = default;
    JoystickInterlockInfo& operator=(const JoystickInterlockInfo&) = default;
    virtual ~JoystickInterlockInfo() = default;

    // The joystick's number on its module, 1 to 5.
    unsigned char JoystickNumber = 0;
    unsigned char ModuleNumber = 0;
    // The low byte of the joystick's interlock time.
    unsigned char InterlockTime = 0;
    unsigned char Reserved = 0;
};
