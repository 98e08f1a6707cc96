#pragma once

#include <string>
#include <vector>

namespace CoreData {

// The record of one CAN device known to the system.
struct RegisteredDevice {
    // Status flag bits.
    static constexpr int HeartbeatPresentBit = 1 << 0;
    static constexpr int ActiveBit = 1 << 1;
    static constexpr int ResetPendingBit = 1 << 2;

    unsigned int PartNumber = 0;
    unsigned int SerialNumber = 0;
    unsigned int ModuleNumber = 0;
    unsigned int NodeID = 0;
    int Status = ActiveBit;
    std::string Name;
    // Per-device values by index; entry 0 is the firmware version, 1 the NMT state.
    std::vector<int> Parameters;

    bool operator==(const RegisteredDevice& other) const;
    bool operator!=(const RegisteredDevice& other) const { return !(*this == other); }

    // The direct module and the 20-port and 10-port valve modules, which carry
    // E-stop status in their parameters.
    static bool IsEStopPart(unsigned int partNumber);

    bool IsHeartbeatPresent() const;
    // On a change, an E-stop part's parameters are first brought to the form its
    // E-stop view writes back (nine or more entries, low-voltage bit cleared).
    void SetHeartbeatPresent(bool present);
    bool IsActive() const;
    // On a change, an E-stop part's parameters first grow to nine entries.
    void SetActive(bool active);
    bool IsResetPending() const;
    void SetResetPending(bool pending);

    unsigned int GetSerialNumber() const;
    void SetSerialNumber(unsigned int serialNumber);

    // Parameters entry 0, or 0 without parameters.
    unsigned int GetFirmwareVersion() const;
    // The version's hexadecimal digits with "." after the first: 0x1A3 gives "1.A3".
    std::string GetFirmwareVersionText() const;

    // Only logs; the reset reason is stored through a device view.
    void SetResetState(int state);

private:
    void SetStatusBit(int bit, bool on);
};

} // namespace CoreData
