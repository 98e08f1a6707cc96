#pragma once

#include <cstdint>

// The enumeration kinds of the system's int settings, operator choices and states. Their values
// travel as int data items between the programs and the display, so every value is fixed.

enum DataLoggingClearDataOptions : std::int32_t {
    NO_CLEAR = 0,
    CLEAR_SYSTEM_CURRENT = 1,
    CLEAR_SYSTEM_SEASON = 2,
    CLEAR_DRIVER_CURRENT = 3,
    CLEAR_DRIVER_SEASON = 4,
};

enum TotalsPeriod : std::int32_t {
    DAILY = 0,
    SEASON = 1,
    CURRENT = 2,
};
