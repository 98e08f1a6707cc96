#pragma once

#include "CoreData/RegisteredDevices/RegisteredDevice.h"

#include <cstddef>
#include <vector>

namespace CoreData {

// A typed view of one registered-device record. The view works on its own copy
// of the record, which always holds at least nine parameters; a change reaches
// the list only when the caller stores GetRegisteredDevice() back into it.
class GenericDevice {
public:
    // The parameters every view holds; missing entries are added as 0.
    static constexpr std::size_t MinimumParameterCount = 9;

    explicit GenericDevice(const RegisteredDevice& record);
    virtual ~GenericDevice() = default;

    // A copy of the held record.
    virtual RegisteredDevice GetRegisteredDevice() const;
    // Stores the reset reason a node reported on its restart.
    virtual void SetResetState(int reason);

    unsigned int GetPartNumber() const { return device.PartNumber; }
    unsigned int GetSerialNumber() const { return device.SerialNumber; }
    unsigned int GetModuleNumber() const { return device.ModuleNumber; }
    unsigned int GetNodeID() const { return device.NodeID; }

    bool IsHeartbeatPresent() const { return device.IsHeartbeatPresent(); }
    bool IsActive() const { return device.IsActive(); }
    bool IsResetPending() const { return device.IsResetPending(); }

    int GetFirmwareVersion() const { return Parameter(FirmwareVersionIndex); }
    void SetFirmwareVersion(int version) { Parameter(FirmwareVersionIndex) = version; }

    // The CANopen NMT state of the node's last heartbeat.
    int GetNodeState() const { return Parameter(NodeStateIndex); }
    void SetNodeState(int state) { Parameter(NodeStateIndex) = state; }
    bool IsOperational() const { return GetNodeState() == OperationalState; }

    const std::vector<int>& GetParameters() const { return device.Parameters; }
    std::vector<int>& GetParameters() { return device.Parameters; }

protected:
    // Entry n of the parameters; a caller may have shortened them through
    // GetParameters(), so a missing entry reads 0 and is added on write.
    int Parameter(std::size_t index) const;
    int& Parameter(std::size_t index);

    bool ParameterBit(std::size_t index, int bit) const;
    void SetParameterBit(std::size_t index, int bit, bool on);

    // Stores the reset reason without logging.
    void StoreResetState(int reason);

    RegisteredDevice device;

private:
    static constexpr std::size_t FirmwareVersionIndex = 0;
    static constexpr std::size_t NodeStateIndex = 1;
    static constexpr std::size_t ResetStateIndex = 8;
    static constexpr int OperationalState = 5;
};

} // namespace CoreData
