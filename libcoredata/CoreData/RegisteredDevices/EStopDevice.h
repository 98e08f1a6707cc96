#pragma once

#include "CoreData/RegisteredDevices/GenericDevice.h"

namespace CoreData {

// The view of a module with an E-stop circuit (the valve modules and the direct
// module): the wiring-check status bits in parameter 2, the supply voltage in
// hundredths of a volt in parameter 3 and the low-voltage count in parameter 4.
class EStopDevice : public GenericDevice {
public:
    explicit EStopDevice(const RegisteredDevice& record) : GenericDevice(record) {}

    void SetResetState(int reason) override;

    double GetVoltage() const;
    // Stores the volts truncated to hundredths (negative gives 0) and marks the
    // voltage as received.
    void SetVoltage(double volts);
    bool IsVoltageReceived() const { return ParameterBit(StatusIndex, VoltageReceivedBit); }
    void ClearVoltageReceived() { SetParameterBit(StatusIndex, VoltageReceivedBit, false); }

    // The E-stop supply was seen present at the wiring check.
    bool IsPowered() const { return ParameterBit(StatusIndex, PoweredBit); }
    void SetPowered(bool on) { SetParameterBit(StatusIndex, PoweredBit, on); }
    // The E-stop supply was seen absent at the wiring check.
    bool IsUnpowered() const { return ParameterBit(StatusIndex, UnpoweredBit); }
    void SetUnpowered(bool on) { SetParameterBit(StatusIndex, UnpoweredBit, on); }
    bool IsLowVoltage() const { return ParameterBit(StatusIndex, LowVoltageBit); }
    void SetLowVoltage(bool on) { SetParameterBit(StatusIndex, LowVoltageBit, on); }

    // Consecutive low-voltage checks.
    int GetLowVoltageCount() const { return Parameter(LowVoltageCountIndex); }
    void SetLowVoltageCount(int count) { Parameter(LowVoltageCountIndex) = count; }

private:
    static constexpr std::size_t StatusIndex = 2;
    static constexpr std::size_t VoltageIndex = 3;
    static constexpr std::size_t LowVoltageCountIndex = 4;
    static constexpr int PoweredBit = 0;
    static constexpr int UnpoweredBit = 1;
    static constexpr int LowVoltageBit = 2;
    static constexpr int VoltageReceivedBit = 3;
};

} // namespace CoreData
