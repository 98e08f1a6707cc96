/*
 * Turns a record into the view class its part number selects. A constant table pairs each class's
 * part-number test with a builder, and FindViewClass walks it and takes the first row that
 * accepts. BuildGenericDevice relies on the table alone. BuildEStopDevice tests the three E-stop
 * classes itself and uses the table only to decide whether to report a part number before
 * returning an empty pointer.
 */
#include "CoreData/RegisteredDevices/DeviceWrapperFactory.h"

#include "CoreData/FatalError.h"
#include "CoreData/RegisteredDevices/CoreTesterDevice.h"
#include "CoreData/RegisteredDevices/DirectDevice.h"
#include "CoreData/RegisteredDevices/GPIODevice.h"
#include "CoreData/RegisteredDevices/HubDevice.h"
#include "CoreData/RegisteredDevices/OperatorInterfaceDevice.h"
#include "CoreData/RegisteredDevices/RX27InputDevice.h"
#include "CoreData/RegisteredDevices/SimulatorDevice.h"
#include "CoreData/RegisteredDevices/TenPortValveDevice.h"
#include "CoreData/RegisteredDevices/TwentyPortValveDevice.h"

#include <string>

namespace CoreData {

namespace {

// One table row: the class's static part-number test and a builder returning the view as its
// GenericDevice base.
struct ViewClass {
    bool (*accepts)(unsigned int partNumber);
    std::shared_ptr<GenericDevice> (*build)(const RegisteredDevice& record);
};

template <typename View>
std::shared_ptr<GenericDevice> Build(const RegisteredDevice& record)
{
    return std::make_shared<View>(record);
}

// Built at compile time, so each listed class needs a static IsPartNumber taking an unsigned int
// and a constructor from a record.
template <typename View>
constexpr ViewClass Entry()
{
    return {&View::IsPartNumber, &Build<View>};
}

// Every view class; their part numbers do not overlap.
constexpr ViewClass viewClasses[] = {
    Entry<TwentyPortValveDevice>(), Entry<TenPortValveDevice>(),       Entry<DirectDevice>(),
    Entry<SimulatorDevice>(),       Entry<RX27InputDevice>(),          Entry<HubDevice>(),
    Entry<JoystickRegisteredDevice>(), Entry<GPIODevice>(),            Entry<CoreTesterDevice>(),
    Entry<OperatorInterfaceDevice>(),
};

// Returns the first accepting row in table order, or nullptr when no row accepts.
const ViewClass* FindViewClass(unsigned int partNumber)
{
    for (const ViewClass& viewClass : viewClasses)
        if (viewClass.accepts(partNumber))
            return &viewClass;
    return nullptr;
}

} // namespace

std::shared_ptr<EStopDevice> DeviceWrapperFactory::BuildEStopDevice(const RegisteredDevice& record)
{
    const unsigned int partNumber = record.PartNumber;
    // Tested here rather than through the table, so only these three classes can yield a view.
    if (DirectDevice::IsPartNumber(partNumber))
        return std::make_shared<DirectDevice>(record);
    if (TenPortValveDevice::IsPartNumber(partNumber))
        return std::make_shared<TenPortValveDevice>(record);
    if (TwentyPortValveDevice::IsPartNumber(partNumber))
        return std::make_shared<TwentyPortValveDevice>(record);
    // The report names the function by its signature as the field reports have always
    // shown it, whatever compiler built the program.
    if (!FindViewClass(partNumber))
        ReportFatalError(__FILE__, __LINE__,
                         "static std::shared_ptr<CoreData::EStopDevice> "
                         "CoreData::DeviceWrapperFactory::BuildEStopDevice(const CoreData::RegisteredDevice&)",
                         "Unknown ESTOP type for PN:" + std::to_string(partNumber));
    // Reached for every other part number, whether or not it was reported.
    return nullptr;
}

std::shared_ptr<JoystickRegisteredDevice> DeviceWrapperFactory::BuildJoystickRegisgteredDeviceWrapper(
    const RegisteredDevice& record)
{
    if (JoystickRegisteredDevice::IsPartNumber(record.PartNumber))
        return std::make_shared<JoystickRegisteredDevice>(record);
    // This report passes only a message, without file, line or signature.
    ReportFatalError("BuildJoystickRegisgteredDeviceWrapper: Bad Partnumber: " + std::to_string(record.PartNumber));
    return nullptr;
}

std::shared_ptr<GenericDevice> DeviceWrapperFactory::BuildGenericDevice(const RegisteredDevice& record)
{
    // The builder makes the row's own class, handed back as its GenericDevice base.
    if (const ViewClass* viewClass = FindViewClass(record.PartNumber))
        return viewClass->build(record);
    ReportFatalError("BuildGenericDevice: Bad Partnumber: " + std::to_string(record.PartNumber));
    return nullptr;
}

} // namespace CoreData
