/*
 * Builds spinner outputs on ChainedOutput in three ways: numbered main-spreader spinners
 * configured by their parent setting, spinners on conditions and items the caller gives, and a
 * default one whose conditions are all false.
 */
#include "Control/spinners/Spinner.h"

#include "CoreData/Conditions/Conditions.h"
#include "CoreData/Factory.h"
#include "CoreData/WriteCachedDatum.h"

#include <string>
#include <utility>

// The spinner is configured only when its parent setting is above 0, so a negative parent leaves
// spinner n unconfigured.
Spinner::Spinner(int n)
    : ChainedOutput(Numbered("Spinner", n, CoreData::ParentCondition::CalibUnloadSpinner(n),
                             CoreData::DatumGreaterThanValue<int>(CoreData::Factory::latest()->Get<int>(
                                                                      "XMLConfig_Spinner" + std::to_string(n) + "Parent"),
                                                                  0),
                             CoreData::ParentCondition::Spinner(n)))
{
}

Spinner::Spinner(CoreData::ConditionPtr calibration, CoreData::ConditionPtr configured,
                 CoreData::ConditionPtr running, IntItem chainIn, IntItem displayDuty, IntItem outputDuty,
                 std::string outputName)
    : ChainedOutput(std::move(calibration), std::move(configured), std::move(running), std::move(chainIn),
                    std::move(displayDuty), std::move(outputDuty), std::move(outputName))
{
}

// All three conditions are false, and each item is a new discrete cached int that no other output
// shares.
Spinner::Spinner()
    : ChainedOutput(CoreData::MakeFalseCondition(), CoreData::MakeFalseCondition(), CoreData::MakeFalseCondition(),
                    CoreData::WriteCachedDatum<int>::CreateDiscrete(), CoreData::WriteCachedDatum<int>::CreateDiscrete(),
                    CoreData::WriteCachedDatum<int>::CreateDiscrete())
{
}
