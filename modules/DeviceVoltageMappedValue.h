#pragma once

#include "CAN/IDeviceManager.h"
#include "CAN/MappedValue.h"
#include "CoreData/Datum.h"
#include "CoreData/FatalError.h"
#include "CoreData/RegisteredDevices/DirectDevice.h"
#include "CoreData/RegisteredDevices/TenPortValveDevice.h"
#include "CoreData/RegisteredDevices/TwentyPortValveDevice.h"
#include "kit/Log.h"

#include <cmath>
#include <memory>
#include <utility>

// The supply voltage of an E-stop device (16 bits of a receive PDO). The inner value
// decodes the raw field into the voltage item (usually a byte-swapped
// ConversionMappedValue<double> with the device's voltage scale); the voltage is filed
// in the device's record when none was filed since the field was activated, or when it
// differs from the filed one by more than half a volt. Receive only.
//
// Device is the device view (TwentyPortValveDevice, DirectDevice, TenPortValveDevice):
// its part number addresses the record, the record copy gives the module number.
template <typename Device>
class DeviceVoltageMappedValue : public MappedValue {
public:
    static constexpr double FilingStep = 0.5;

    DeviceVoltageMappedValue(const Device& device, std::shared_ptr<IDeviceManager> devices,
                             std::shared_ptr<CoreData::Datum<double>> voltage, std::shared_ptr<MappedValue> inner, bool log)
        : MappedValue(16, false),
          m_Device(device),
          m_Devices(std::move(devices)),
          m_Voltage(std::move(voltage)),
          m_Inner(std::move(inner)),
          m_Log(log)
    {
    }

    void Assign(Bits& data, const timespec& time) override
    {
        m_Inner->Assign(data, time);
        const unsigned part = Device::PartNumber();
        const unsigned module = m_Device.GetModuleNumber();
        const double volts = m_Voltage->Read();
        if (m_Devices->IsEStopVoltageReceived(part, module) &&
            !(std::fabs(volts - m_Devices->GetEStopVoltage(part, module)) > FilingStep))
            return;
        if (m_Log)
            kit::Log::Error("DeviceVoltageMappedValue: Node: %u New voltage received: %f", m_Device.GetNodeID(), volts);
        m_Devices->SetEStopVoltage(part, module, volts);
    }

    void Retrieve(Bits&) override
    {
        ReportFatalError(__FILE__, __LINE__, __PRETTY_FUNCTION__, "Device Voltage mapped value retrieval not supported");
    }

    // The next voltage received is filed whatever its value.
    void Activate() override
    {
        m_Devices->ClearEStopVoltageReceived(Device::PartNumber(), m_Device.GetModuleNumber());
        MappedValue::Activate();
    }

private:
    Device m_Device;
    std::shared_ptr<IDeviceManager> m_Devices;
    std::shared_ptr<CoreData::Datum<double>> m_Voltage;
    std::shared_ptr<MappedValue> m_Inner;
    bool m_Log;
};

extern template class DeviceVoltageMappedValue<CoreData::TwentyPortValveDevice>;
extern template class DeviceVoltageMappedValue<CoreData::DirectDevice>;
extern template class DeviceVoltageMappedValue<CoreData::TenPortValveDevice>;
