/*
 * Declares each item with a false, zero or default-constructed value on the factory it is given:
 * the boolean flags first, then the actuator voltage, the three calibration lists and the two wing
 * limits.
 */
#include "support/BehaviourItems.h"

#include "CoreData/LinearAnalogSensorInfoList.h"

#include <string>

namespace coredata::test {

void DeclareBehaviourItems(CoreData::Factory& factory)
{
    for (const char* name : {"RemoteCameraInput1", "RemoteCameraInput2", "RemoteCameraInput3", "BodyUpWarning",
                             "HighFilterBypassWarning", "LowFilterBypassWarning", "OilLevelWarning", "OilTempWarning",
                             "SpreaderDisabled", "SpreaderLocked"})
        factory.Declare<bool>(name, false);
    factory.Declare<double>("ActuatorPosition_V", 0.0);
    // Each of the three lists starts as a default-constructed LinearAnalogSensorInfoList.
    for (const char* name : {"Config_LinearAnalogSensors_V", "Config_LinearAnalogSensors_mA", "Config_LargeWing"})
        factory.Declare<CoreData::LinearAnalogSensorInfoList>(name, CoreData::LinearAnalogSensorInfoList());
    factory.Declare<int>("LargeWing_Max", 0);
    factory.Declare<int>("LargeWing_Min", 0);
}

} // namespace coredata::test
