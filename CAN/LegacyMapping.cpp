/*
 * Handles the heartbeat of a device at a fixed node id: it marks the device detected and, once a
 * CANopen mapping is set, moves that mapping and the registered device to this node id.
 */
#include "CAN/LegacyMapping.h"

#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/IDeviceManager.h"

#include <utility>

namespace {

const std::uint32_t HeartbeatBase = 0x700;
const unsigned int LegacyModuleNumber = 1;

} // namespace

LegacyMapping::LegacyMapping(int partNumber, int nodeId, std::shared_ptr<CoreData::Datum<bool>> detected,
                             std::shared_ptr<IDeviceManager> deviceManager)
    : m_NodeId(nodeId), m_PartNumber(partNumber), m_Detected(std::move(detected)),
      m_DeviceManager(std::move(deviceManager))
{
}

LegacyMapping::~LegacyMapping() = default;

void LegacyMapping::HandleMessage(const CanMessage& frame)
{
    // With node id 5, only identifier 0x705 counts; every other frame is ignored.
    if (frame.m_Id != HeartbeatBase + static_cast<std::uint32_t>(m_NodeId))
        return;
    if (!m_Detected->Read())
        m_Detected->Write(true);
    // Without a mapping this only reports detection; once the mapping's node id matches, later
    // heartbeats change nothing.
    if (m_Mapping && m_Mapping->GetNodeId() != m_NodeId) {
        m_DeviceManager->SetNodeID(static_cast<unsigned int>(m_PartNumber), LegacyModuleNumber,
                                   static_cast<unsigned int>(m_NodeId));
        m_Mapping->SetNodeId(m_NodeId);
        m_Mapping->SetAssigned();
    }
}

void LegacyMapping::SetMapping(const std::shared_ptr<CANOpenMapping>& mapping)
{
    m_Mapping = mapping;
}
