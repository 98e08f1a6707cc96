/*
 * Declares every item through the latest factory with a fixed default. Doubles start at 0.0 and
 * flags at false, except SpeedoPullUp. The two hub strings get their own defaults, and each output
 * kind gets an empty map.
 */
#include "app/ModuleItems.h"

#include "CoreData/Enumerations.h"
#include "CoreData/Factory.h"
#include "CoreData/ProportionalOutputMap.h"
#include "modules/AddValidOutput.h"

#include <string>

void DeclareModuleItems()
{
    CoreData::Factory* factory = CoreData::Factory::latest();
    for (const char* name : {"BatteryVoltage_V", "EStopPower_V", "Hub_CameraPower"})
        factory->Declare<double>(name, 0.0);
    for (const char* name : {"ArmPowerShort", "HubOutputOverload", "J1708_1939PowerShort", "LowBatteryVoltageWarning",
                             "HubOilTempWarning", "HubOilLevelWarning", "HubPresent", "EnableDiagnostics"})
        factory->Declare<bool>(name, false);
    factory->Declare<bool>("SpeedoPullUp", true);
    factory->Declare<std::string>("Version_HubSN", "");
    factory->Declare<std::string>("Version_HubHardwareRevision", "?");
    // Covers every integer from OutputType_OnOff through OutputType_TowPlowDirect, and each gets
    // the name that OutputsItemName returns.
    for (int kind = OutputType_OnOff; kind <= OutputType_TowPlowDirect; ++kind)
        factory->Declare<CoreData::ProportionalOutputMap>(OutputsItemName(kind), {});
}
