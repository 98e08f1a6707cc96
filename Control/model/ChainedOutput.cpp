/*
 * Builds ChainedOutput values, either from items handed in or, through Numbered, from items found
 * or declared under a numbered name; the three conditions pass through unchanged.
 */
#include "Control/model/ChainedOutput.h"

#include "CoreData/LocalFactory.h"
#include "CoreData/WriteCachedDatum.h"

#include <utility>

ChainedOutput::ChainedOutput(CoreData::ConditionPtr calibration, CoreData::ConditionPtr configured,
                             CoreData::ConditionPtr running, IntItem chainIn, IntItem displayDuty, IntItem outputDuty,
                             std::string outputName)
    : calibration(std::move(calibration)),
      configured(std::move(configured)),
      running(std::move(running)),
      chainIn(std::move(chainIn)),
      displayDuty(std::move(displayDuty)),
      outputDuty(std::move(outputDuty)),
      outputName(std::move(outputName))
{
}

ChainedOutput ChainedOutput::Numbered(const std::string& prefix, int n, CoreData::ConditionPtr calibration,
                                      CoreData::ConditionPtr configured, CoreData::ConditionPtr running)
{
    // Prefix "X" with n 3 gives "X3", hence the items "X3ChainIn", "X3DisplayDC" and "X3OutputDC".
    const std::string name = prefix + std::to_string(n);
    // The output name equals the output duty item's name, so it is never empty and
    // ChainedOutputs::Register hands this duty to the output list.
    return ChainedOutput(std::move(calibration), std::move(configured), std::move(running),
                         CoreData::LocalFactory::GetDatum<int>(name + "ChainIn", false),
                         CoreData::WriteCachedDatum<int>::Declare(name + "DisplayDC", 0),
                         CoreData::WriteCachedDatum<int>::GetLocal(name + "OutputDC"), name + "OutputDC");
}
