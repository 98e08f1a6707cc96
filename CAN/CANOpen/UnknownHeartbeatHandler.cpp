/*
 * Resets a node whose heartbeat arrives but which no registered device list knows, at most once
 * until TimeOut clears the record; node 18 is never reset.
 */
#include "CAN/CANOpen/UnknownHeartbeatHandler.h"

#include "CAN/CANOpen/NMT.h"

#include <utility>

namespace {

const unsigned ParkingNode = 18;
const unsigned LastNode = 0x7F;

} // namespace

void UnknownHeartbeatHandler::AddDeviceList(std::shared_ptr<CoreData::Datum<CoreData::RegisteredDeviceList>> list)
{
    m_DeviceLists.push_back(std::move(list));
}

void UnknownHeartbeatHandler::HandleMessage(const CanMessage& frame)
{
    // Identifier 0x700 itself is excluded, so only nodes 1 to 127 are handled.
    if (frame.m_Id <= NMT::HeartbeatBase || frame.m_Id > NMT::HeartbeatBase + LastNode)
        return;
    const unsigned node = frame.m_Id - NMT::HeartbeatBase;
    if (node == ParkingNode || IsKnown(node))
        return;
    bool& reset = m_Reset[static_cast<int>(node)];
    if (reset)
        return;
    m_Transmit(NMT::ResetNodeFrame(static_cast<unsigned char>(node)));
    reset = true;
}

void UnknownHeartbeatHandler::TimeOut()
{
    m_Reset.clear();
}

bool UnknownHeartbeatHandler::IsKnown(unsigned nodeId) const
{
    for (const auto& list : m_DeviceLists)
        for (const auto& device : list->Read())
            if (device.NodeID == nodeId)
                return true;
    return false;
}
