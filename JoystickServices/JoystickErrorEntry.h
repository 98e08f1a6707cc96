#pragma once

#include "CoreData/Datum.h"

#include <memory>

// One fault flag of one joystick and the error code it stands for.
struct JoystickErrorEntry {
    // The in-process flag the module's mapping writes.
    std::shared_ptr<CoreData::Datum<bool>> error;
    // 7 (integrity and range faults) or 9 (off-centre, push-button, normalisation).
    int code;
};
