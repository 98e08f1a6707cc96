#include "CAN/CANOpen/CANOpenMapping.h"

#include <utility>

CANOpenMapping::CANOpenMapping(std::uint32_t partNumber, int nodeId, bool resetAllowed,
                               std::shared_ptr<DeviceManager> deviceManager)
    : m_PartNumber(partNumber), m_NodeId(nodeId), m_ResetAllowed(resetAllowed), m_DeviceManager(std::move(deviceManager))
{
}

void CANOpenMapping::HandleMessage(const CanMessage&) {}

int CANOpenMapping::GetNodeId()
{
    return m_NodeId;
}

void CANOpenMapping::SetNodeId(int nodeId)
{
    m_NodeId = nodeId;
}

void CANOpenMapping::SetAssigned()
{
    m_Assigned = true;
}

void CANOpenMapping::ClearAssigned()
{
    m_Assigned = false;
}

bool CANOpenMapping::IsActive()
{
    return m_Active && m_Assigned;
}
