#pragma once

#include "CoreData/Conditions/ICondition.h"
#include "CoreData/Datum.h"

#include <memory>

class AutoRecall;
class Float;

// One direction of a switch: its contact condition, an optional limit input, its output
// item and an optional float and auto-recall.
struct SwitchDirection {
    CoreData::ConditionPtr input;
    std::shared_ptr<CoreData::Datum<bool>> limit;
    std::shared_ptr<CoreData::Datum<bool>> output;
    std::shared_ptr<Float> floatMode;
    std::shared_ptr<AutoRecall> autoRecall;
};
