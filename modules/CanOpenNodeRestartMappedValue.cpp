/*
 * Turns the one-byte reset reason a module uploads into two things: the reset state of its device
 * record and a node report logged through its mapping.
 */
#include "modules/CanOpenNodeRestartMappedValue.h"

#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/IDeviceManager.h"
#include "kit/Log.h"

#include <utility>

namespace {

const char* const ResetReasons[] = {
    "No Reset Reason Specified", "Power On Reset",    "Brown Out Reset",      "Software Reset",     "Master Clear Reset",
    "Watch Dog Timer Reset",     "Trap Reset",        "Illegal Opcode Reset", "Clock Failure Reset",
};

} // namespace

CanOpenNodeRestartMappedValue::CanOpenNodeRestartMappedValue(const CoreData::RegisteredDevice& device,
                                                             std::shared_ptr<IDeviceManager> devices, CANOpenMapping* mapping)
    : MappedValue(8, true), m_Device(device), m_Devices(std::move(devices)), m_Mapping(mapping)
{
}

std::string CanOpenNodeRestartMappedValue::ResetReasonText(unsigned reason)
{
    // Reasons 0 to 8 index the table. For example, 5 gives "Watch Dog Timer Reset" and 12 gives
    // "Unknown Reset - 12".
    if (reason < sizeof ResetReasons / sizeof ResetReasons[0])
        return ResetReasons[reason];
    return "Unknown Reset - " + std::to_string(reason);
}

void CanOpenNodeRestartMappedValue::Assign(Bits& data, const timespec&)
{
    const auto reason = static_cast<unsigned char>(ExtractValue(data));
    // The device record is updated before the report is logged.
    m_Devices->SetResetState(m_Device.PartNumber, m_Device.ModuleNumber, reason);
    m_Mapping->LogNodeInfo(ResetReasonText(reason));
}

void CanOpenNodeRestartMappedValue::Retrieve(Bits&)
{
    kit::Log::Error("CanOpenNodeRestartMappedValuee::Retrieve not supported");
}
