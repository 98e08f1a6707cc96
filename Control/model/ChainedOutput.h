#pragma once

#include "CoreData/Conditions/ICondition.h"
#include "CoreData/Datum.h"

#include <memory>
#include <string>

// What a spinner and a cross auger have in common: one output of a function that
// the configuration may also give to another function further down the output
// chain. A plain value; the controller that owns the row drives it.
struct ChainedOutput {
    using IntItem = std::shared_ptr<CoreData::Datum<int>>;

    // `outputName` names the output duty item; empty for an unnamed one.
    ChainedOutput(CoreData::ConditionPtr calibration, CoreData::ConditionPtr configured,
                  CoreData::ConditionPtr running, IntItem chainIn, IntItem displayDuty, IntItem outputDuty,
                  std::string outputName = {});

    // Output n of a row named by prefix: the local "<prefix><n>ChainIn", the
    // display duty "<prefix><n>DisplayDC" declared with 0 and the local
    // "<prefix><n>OutputDC", both write-cached.
    static ChainedOutput Numbered(const std::string& prefix, int n, CoreData::ConditionPtr calibration,
                                  CoreData::ConditionPtr configured, CoreData::ConditionPtr running);

    // The duty last given to the output.
    int value = 0;
    // Takes part in unload and calibration.
    CoreData::ConditionPtr calibration;
    // The output is configured as this function's.
    CoreData::ConditionPtr configured;
    // Runs in normal operation.
    CoreData::ConditionPtr running;
    // The duty passed in by the output chain when the output is not configured.
    IntItem chainIn;
    // Write-cached.
    IntItem displayDuty;
    // Write-cached.
    IntItem outputDuty;
    std::string outputName;
};
