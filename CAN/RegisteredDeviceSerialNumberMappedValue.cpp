/*
 * Stores a received 32-bit serial number in the device manager, against the registered device
 * copied at construction. Sending is not supported.
 */
#include "CAN/RegisteredDeviceSerialNumberMappedValue.h"

#include "CAN/IDeviceManager.h"
#include "kit/Log.h"

#include <utility>

RegisteredDeviceSerialNumberMappedValue::RegisteredDeviceSerialNumberMappedValue(
    const CoreData::RegisteredDevice& device, std::shared_ptr<IDeviceManager> deviceManager)
    : MappedValue(32, true), m_DeviceManager(std::move(deviceManager)), m_Device(device)
{
}

void RegisteredDeviceSerialNumberMappedValue::Assign(Bits& data, const timespec&)
{
    // ExtractValue applies the byte swap fixed in the constructor (true) before the cast to
    // unsigned int.
    const auto serialNumber = static_cast<unsigned int>(ExtractValue(data));
    // A module number of 0 switches the lookup to part number plus node id; any other module
    // number uses part number plus module number.
    if (m_Device.ModuleNumber != 0)
        m_DeviceManager->SetSerialNumber(m_Device.PartNumber, m_Device.ModuleNumber, serialNumber);
    else
        m_DeviceManager->SetSerialNumberByNodeID(m_Device.PartNumber, m_Device.NodeID, serialNumber);
}

void RegisteredDeviceSerialNumberMappedValue::Retrieve(Bits&)
{
    kit::Log::Error("RegisteredDeviceSerialNumberMappedValue::Retrieve not supported");
}
