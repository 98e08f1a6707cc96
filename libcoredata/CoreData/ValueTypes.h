#pragma once

// Every value type of the data store. The four plain ones are bool, int, double and
// std::string; these are the records behind the other eleven.
#include "CoreData/ByteBlock.h"
#include "CoreData/DataLoggingSystemState.h"
#include "CoreData/FileCommand.h"
#include "CoreData/GenerateReportCommand.h"
#include "CoreData/LinearAnalogSensorInfoList.h"
#include "CoreData/MaterialMap.h"
#include "CoreData/ProportionalOutputMap.h"
#include "CoreData/RegisteredDevices/RegisteredDeviceList.h"
#include "CoreData/StringIntMap.h"
#include "CoreData/Timestamped.h"

#include <string>
