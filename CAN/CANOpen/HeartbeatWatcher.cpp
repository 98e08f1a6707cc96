/*
 * Turns the heartbeat frames of one node into writes of its presence item and restarts the
 * mapping's timer on each one.
 */
#include "CAN/CANOpen/HeartbeatWatcher.h"

#include "CAN/CANOpen/NMT.h"
#include "kit/Log.h"

#include <utility>

HeartbeatWatcher::HeartbeatWatcher(int nodeId, std::shared_ptr<CoreData::Datum<bool>> presence)
    : m_NodeId(nodeId), m_Presence(std::move(presence))
{
}

void HeartbeatWatcher::HandleMessage(const CanMessage& frame)
{
    // Only the id HeartbeatBase plus this node's id matches. The frame's content is not read.
    if (frame.m_Id != NMT::HeartbeatBase + static_cast<unsigned>(m_NodeId))
        return;
    m_Presence->Write(true);
    // Without a timer, heartbeats still write true, but nothing ever writes false.
    if (m_Timer) {
        // Switched off and on so a full period starts again from this heartbeat.
        m_Timer->SetEnabled(false);
        m_Timer->SetEnabled(true);
    }
}

void HeartbeatWatcher::TimeOut()
{
    kit::Log::Notice("HeartbeatWatcher (Node: %d) - TIMEOUT", m_NodeId);
    m_Presence->Write(false);
    m_Timer->SetEnabled(false);
}
