/*
 * Produces CANopen heartbeat frames for one node. Each TimeOut sends a frame on HeartbeatBase +
 * node id that reports the operational state, and received frames are ignored. An optional enable
 * item switches the timer on and off.
 */
#include "CAN/CANOpen/CANOpenHeartbeatProducer.h"

#include "CAN/CANOpen/NMT.h"

#include <utility>

CANOpenHeartbeatProducer::CANOpenHeartbeatProducer(int nodeId) : m_NodeId(nodeId) {}

CanMessage CANOpenHeartbeatProducer::CreateMessage()
{
    CanMessage frame;
    frame.m_Id = NMT::HeartbeatBase + static_cast<unsigned>(m_NodeId);
    frame.m_Data[0] = NMT::Operational;
    return frame;
}

void CANOpenHeartbeatProducer::HandleMessage(const CanMessage&) {}

void CANOpenHeartbeatProducer::TimeOut()
{
    m_Transmit(CreateMessage());
}

void CANOpenHeartbeatProducer::SetEnableItem(std::shared_ptr<CoreData::Datum<bool>> item)
{
    m_EnableItem = std::move(item);
    // The weak_ptr keeps the handler from holding the timer alive; m_Timer must already be set,
    // since the check below dereferences it.
    std::weak_ptr<CoreData::ITimer> timer = m_Timer;
    m_EnableItem->changed = [timer](CoreData::Datum<bool>&, const bool& on) {
        if (auto held = timer.lock())
            held->SetEnabled(on);
    };
    // The handler reacts only to later changes, so the timer is brought into line with the item's
    // current value now.
    const bool on = m_EnableItem->Read();
    if (m_Timer->IsEnabled() != on)
        m_Timer->SetEnabled(on);
}
