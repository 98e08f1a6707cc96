/*
 * Registers an output under its kind in two lists keyed by the output's name: the data store's
 * "<kind>Outputs" list and the process-local "<kind>ValidOutputs" list. Each gets the kind's
 * default minimum and level.
 */
#include "modules/AddValidOutput.h"

#include "CoreData/Enumerations.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/ProportionalOutputMap.h"
#include "CoreData/StringsFor.h"

namespace {

CoreData::ProportionalOutputInfo DefaultEntry(int outputType)
{
    if (outputType == OutputType_OnOff || outputType == OutputType_Switch)
        return {0, 100};
    return {20, 75};
}

} // namespace

std::string OutputsItemName(int outputType)
{
    return StringsFor<OutputType>::Get(outputType) + "Outputs";
}

void AddValidOutput(int outputType, const std::string& outputName)
{
    const std::string kind = StringsFor<OutputType>::Get(outputType);
    const CoreData::ProportionalOutputInfo entry = DefaultEntry(outputType);

    // Declared empty when the store lacks it (a first start on a fresh store); a
    // declaration never replaces what the store holds.
    auto outputs = CoreData::Factory::latest()->Declare<CoreData::ProportionalOutputMap>(kind + "Outputs", {});
    CoreData::ProportionalOutputMap list = outputs->Read();
    // emplace leaves an entry the store already holds for the name untouched, so stored settings
    // survive a restart.
    list.emplace(outputName, entry);
    // The list is written back even when nothing was added.
    outputs->Write(list);

    auto valid = CoreData::LocalFactory::GetDatum<CoreData::ProportionalOutputMap>(kind + "ValidOutputs", false);
    CoreData::ProportionalOutputMap validList = valid->Read();
    // Unlike the store list, the local list always takes the default entry, replacing any entry it
    // held for the name.
    validList[outputName] = entry;
    valid->Write(validList);
}
