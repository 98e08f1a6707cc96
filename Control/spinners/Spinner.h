#pragma once

#include "Control/model/ChainedOutput.h"

// One spinner output of the spinner controller.
class Spinner : public ChainedOutput {
public:
    // Spinner n (1 to 4) of the main spreader: its parent conditions,
    // "XMLConfig_Spinner<n>Parent" > 0 as the configured condition, and the items
    // "Spinner<n>ChainIn", "Spinner<n>DisplayDC" and "Spinner<n>OutputDC".
    explicit Spinner(int n);
    Spinner(CoreData::ConditionPtr calibration, CoreData::ConditionPtr configured, CoreData::ConditionPtr running,
            IntItem chainIn, IntItem displayDuty, IntItem outputDuty, std::string outputName);
    // A spinner that is never configured and never runs, on unnamed items.
    Spinner();
};
