#include "CAN/CANOpen/HeartbeatWatcher.h"

#include "kit/Log.h"

#include <utility>

HeartbeatWatcher::HeartbeatWatcher(int nodeId, std::shared_ptr<CoreData::Datum<bool>> item)
    : m_NodeId(nodeId), m_Item(std::move(item))
{
}

void HeartbeatWatcher::HandleMessage(const CanMessage& frame)
{
    if (frame.m_Id != 0x700u + static_cast<unsigned>(m_NodeId))
        return;
    m_Item->Write(true);
    if (m_Timer)
        m_Timer->SetEnabled(true);
}

void HeartbeatWatcher::TimeOut()
{
    kit::Log::Notice("HeartbeatWatcher (Node: %d) - TIMEOUT", m_NodeId);
    m_Item->Write(false);
    m_Timer->SetEnabled(false);
}
