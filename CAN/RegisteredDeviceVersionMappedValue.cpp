/*
 * Writes a received firmware version into the device manager, against the copied record's part
 * number and module number. The field width and byte order are given at construction. Sending
 * throws.
 */
#include "CAN/RegisteredDeviceVersionMappedValue.h"

#include "CAN/IDeviceManager.h"

#include <stdexcept>
#include <utility>

RegisteredDeviceVersionMappedValue::RegisteredDeviceVersionMappedValue(const CoreData::RegisteredDevice& device,
                                                                       std::shared_ptr<IDeviceManager> deviceManager,
                                                                       unsigned int width, bool byteSwapped)
    : MappedValue(width, byteSwapped), m_DeviceManager(std::move(deviceManager)), m_Device(device)
{
}

void RegisteredDeviceVersionMappedValue::Assign(Bits& data, const timespec&)
{
    // The extracted value is cast to int before it is passed on. The module number is used even
    // when it is 0; unlike the serial number value, there is no node id lookup here.
    m_DeviceManager->SetFirmwareVersion(m_Device.PartNumber, m_Device.ModuleNumber,
                                        static_cast<int>(ExtractValue(data)));
}

void RegisteredDeviceVersionMappedValue::Retrieve(Bits&)
{
    throw std::runtime_error("Registered Device Version mapped value retrieval not supported");
}
