/*
 * Passes a received 32-bit byte-swapped field to the device manager as the part number of the
 * joystick registered under this device's part and module number; retrieval only logs an error.
 */
#include "CAN/JoystickDevicePartNumberMappedValue.h"

#include "CAN/IDeviceManager.h"
#include "kit/Log.h"

#include <utility>

JoystickDevicePartNumberMappedValue::JoystickDevicePartNumberMappedValue(
    const CoreData::JoystickRegisteredDevice& device, std::shared_ptr<IDeviceManager> deviceManager)
    : MappedValue(32, true), m_DeviceManager(std::move(deviceManager)), m_Device(device)
{
}

void JoystickDevicePartNumberMappedValue::Assign(Bits& data, const timespec&)
{
    // ExtractValue consumes all 32 bits, so any field after this one starts at the next bit.
    m_DeviceManager->SetJoystickPartNumber(m_Device.GetPartNumber(), m_Device.GetModuleNumber(),
                                           static_cast<unsigned int>(ExtractValue(data)));
}

void JoystickDevicePartNumberMappedValue::Retrieve(Bits&)
{
    kit::Log::Error("JoystickDevicePartNumberMappedValue::Retrieve not supported");
}
