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
    factory->Declare<bool>("ArmPowerShort", false);
    factory->Declare<bool>("HubOutputOverload", false);
    factory->Declare<bool>("J1708_1939PowerShort", false);
    factory->Declare<bool>("LowBatteryVoltageWarning", false);
    factory->Declare<bool>("HubOilTempWarning", false);
    factory->Declare<bool>("HubOilLevelWarning", false);
    factory->Declare<bool>("HubPresent", false);
    factory->Declare<bool>("EnableDiagnostics", false);
    factory->Declare<bool>("SpeedoPullUp", true);
    factory->Declare<std::string>("Version_HubSN", "");
    factory->Declare<std::string>("Version_HubHardwareRevision", "?");
    for (int kind = OutputType_OnOff; kind <= OutputType_TowPlowDirect; ++kind)
        factory->Declare<CoreData::ProportionalOutputMap>(OutputsItemName(kind), {});
}
