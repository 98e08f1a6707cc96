/*
 * Builds what the valve modules share: their item names, their diagnostics monitor and their
 * CANopen node mapping. The constructor turns the kind and module number into the item prefix and
 * switch name, and gives ModuleDiagnostics a callback into FillMonitor, which lists the monitored
 * items. CreateValveMapping is instantiated here for the two device views. It looks up the
 * registered device by part and module number, adds the start-up SDOs, one transmit PDO per four
 * ports and two receive PDOs.
 */
#include "modules/ValveModule.h"

#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/ConversionMappedValue.h"
#include "CAN/IDeviceManager.h"
#include "CAN/NullMappedValue.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/RegisteredDevices/TenPortValveDevice.h"
#include "CoreData/RegisteredDevices/TwentyPortValveDevice.h"
#include "modules/DeviceVoltageMappedValue.h"
#include "modules/ModuleMappingParts.h"

#include <algorithm>

namespace {

// Each port takes a 16-bit field, so four ports fill one transmit PDO.
const int PortsPerPDO = 4;
const int TransmitDelayMilliseconds = 300;
// The fifth transmit PDO of the 20-port module.
const int FifthTransmitPDOBase = 0x240;

} // namespace

// Module 2 of kind "20P" gives the prefix "20P2_" and the switch "Monitor20Port2". m_Diagnostics
// is declared after m_Prefix and m_PortCount, which FillMonitor reads, so both are set before it.
ValveModule::ValveModule(unsigned int partNumber, unsigned int moduleNumber, const std::string& itemKind,
                         const std::string& switchKind, int portCount)
    : OutputModule(partNumber, moduleNumber), m_Prefix(itemKind + std::to_string(moduleNumber) + "_"),
      m_PortCount(portCount), m_Diagnostics("Monitor" + switchKind + std::to_string(moduleNumber),
                                            [this](ModuleMonitor& monitor) { FillMonitor(monitor); })
{
}

std::string ValveModule::ItemName(const std::string& signal) const
{
    return m_Prefix + signal;
}

void ValveModule::FillMonitor(ModuleMonitor& monitor)
{
    monitor.AddString(ItemName("DateOfManufacture"));
    monitor.AddString(ItemName("HardwareRevision"));
    for (int input = 1; input <= 6; ++input)
        monitor.AddBool(ItemName("IN" + std::to_string(input)));
    for (int feedback = 1; feedback <= 3; ++feedback)
        monitor.AddTimestampedInt(ItemName("FB" + std::to_string(feedback)));
    monitor.AddDouble(ItemName("AN1"));
    monitor.AddDouble(ItemName("AN2"));
    // Ports are numbered from 1, so the last item is OUT10 or OUT20.
    for (int port = 1; port <= m_PortCount; ++port)
        monitor.AddIntDatum(GetOutputDatum(port), ItemName("OUT" + std::to_string(port)));
}

template <typename Device>
std::shared_ptr<CANOpenMapping> ValveModule::CreateValveMapping(const std::shared_ptr<IDeviceManager>& devices)
{
    using namespace ModuleMappingParts;
    const CoreData::RegisteredDevice record = devices->GetDeviceByModuleNumber(GetPartNumber(), GetModuleNumber());
    std::shared_ptr<CANOpenMapping> mapping = MakeNodeMapping(devices, true, false);
    AddValveStartupSDOs(*mapping, record, devices, m_Prefix);

    // first steps 1, 5, 9, ...; ten ports give three PDOs (1-4, 5-8, 9-10), twenty ports give
    // five.
    for (int first = 1, pdo = 1; first <= m_PortCount; first += PortsPerPDO, ++pdo) {
        auto transmit = mapping->AddTransmitPDO(TransmitDelayMilliseconds);
        // Only twenty ports reach a fifth PDO; the other PDOs keep the identifier AddTransmitPDO
        // gave them.
        if (pdo == 5)
            transmit->SetMessageId(FifthTransmitPDOBase + mapping->GetNodeId());
        const int last = std::min(first + PortsPerPDO - 1, m_PortCount);
        AddPortFields(transmit, *this, first, last);
        // A short last PDO is padded with 16 zero bits per missing port: for ports 9-10, unused is
        // 9 + 3 - 10 = 2, so 32 bits.
        if (const int unused = first + PortsPerPDO - 1 - last)
            transmit->ConnectValue(NullMappedValue::Create(16u * static_cast<unsigned>(unused), 0));
    }

    auto inputs = mapping->AddReceivePDO(false);
    AddValveInputs(*mapping, *inputs, m_Prefix);
    for (int feedback = 1; feedback <= 3; ++feedback)
        AddFeedbackCounter(m_Prefix + "FB" + std::to_string(feedback));
    auto analog = mapping->AddReceivePDO(false);
    AddValveAnalogInputs(*analog, m_Prefix);
    auto voltage = CoreData::DiscreteDatum<double>::Create();
    // The supply voltage is a 16-bit field scaled by Device::VoltageScale into voltage. The mapped
    // value pairs it with a device view built from the registered record.
    analog->ConnectValue(std::make_shared<DeviceVoltageMappedValue<Device>>(
        Device(record), devices, voltage,
        ConversionMappedValue<double>::CreateScaled(voltage, 16, true, Device::VoltageScale()), false));
    // A 16-bit zero field follows the voltage.
    analog->ConnectValue(NullMappedValue::Create(16, 0));
    ZeroOnHeartbeatLost(*analog, GetPartNumber(), GetModuleNumber());
    return mapping;
}

// The template is defined only in this file, so it is instantiated here for the two device views
// the derived modules pass.
template std::shared_ptr<CANOpenMapping>
ValveModule::CreateValveMapping<CoreData::TwentyPortValveDevice>(const std::shared_ptr<IDeviceManager>&);
template std::shared_ptr<CANOpenMapping>
ValveModule::CreateValveMapping<CoreData::TenPortValveDevice>(const std::shared_ptr<IDeviceManager>&);
