#pragma once

#include "CAN/MessageMapping.h"

#include <cstdint>
#include <memory>

class DeviceManager;

// The control program's image of one CANopen node of can0. So far it holds the node's
// address: the node id it uses and whether that id is assigned on the bus.
class CANOpenMapping : public MessageMapping {
public:
    CANOpenMapping(std::uint32_t partNumber, int nodeId, bool resetAllowed, std::shared_ptr<DeviceManager> deviceManager);

    void HandleMessage(const CanMessage& frame) override;

    int GetNodeId();
    // Moves the mapping to another node id.
    void SetNodeId(int nodeId);
    // Mark the node id as valid, or not yet valid, on the bus.
    void SetAssigned();
    void ClearAssigned();
    // Active and assigned.
    bool IsActive();

private:
    std::uint32_t m_PartNumber;
    int m_NodeId;
    bool m_ResetAllowed;
    bool m_Active = true;
    bool m_Assigned = true;
    std::shared_ptr<DeviceManager> m_DeviceManager;
};
