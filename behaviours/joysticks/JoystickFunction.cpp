/*
 * Completes the TZLR and TZLS function: the interlock and type operations only log a notice, and
 * ActivityLevel builds the joystick's indicator byte.
 */
#include "behaviours/joysticks/JoystickFunction.h"

#include "kit/Log.h"

#include <algorithm>

bool JoystickFunction::InterlockEnabled()
{
    kit::Log::Notice("TZLR/TZLS JoystickFunction::InterlockEnabled should not have been called!");
    return true;
}

int JoystickFunction::Type()
{
    kit::Log::Notice("TZLR/TZLS JoystickFunction::Type should not have been called!");
    return 0;
}

void JoystickFunction::SetInterlockEnabled(bool)
{
    kit::Log::Notice("TZLR/TZLS JoystickFunction::SetInterlockEnabled should not have been called!");
}

void JoystickFunction::SetType(int)
{
    kit::Log::Notice("TZLR/TZLS JoystickFunction::SetType should not have been called!");
}

int JoystickFunction::ActivityLevel() const
{
    if (ChainActive())
        return 0;
    // Twists are not counted and negatives floor at 0: e.g. values -5, 0, 30, 0 give 30, or 158
    // (30|0x80) with a float active.
    int level = std::max({0, lastValues[0], lastValues[1], lastValues[2], lastValues[3]});
    if (floatActive)
        level |= 0x80;
    return level;
}
