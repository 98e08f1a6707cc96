/*
 * Instantiates the voltage field once for each device view the header declares extern.
 */
#include "modules/DeviceVoltageMappedValue.h"

template class DeviceVoltageMappedValue<CoreData::TwentyPortValveDevice>;
template class DeviceVoltageMappedValue<CoreData::DirectDevice>;
template class DeviceVoltageMappedValue<CoreData::TenPortValveDevice>;
