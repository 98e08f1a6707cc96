#pragma once

// The setting of one function, combo or panic of a Varkstell joystick.
struct VarkstellFunctionSetting {
    bool InterlockEnabled = false;
    // The function's type; only its low byte is kept in the byte block.
    int Type = 0;
};
