/*
 * Keeps a countdown of one node's heartbeat time-out and turns ticks and received heartbeats into
 * presence reports through the callback.
 */
#include "CAN/CANOpen/Heartbeat.h"

#include <utility>

Heartbeat::Heartbeat(unsigned char nodeId, int timeoutMilliseconds, Callback callback)
    : m_NodeId(nodeId), m_Timeout(timeoutMilliseconds), m_Remaining(timeoutMilliseconds), m_Callback(std::move(callback))
{
}

void Heartbeat::Tick(int elapsedMilliseconds)
{
    // With a 300 ms time-out and 100 ms ticks, the third tick reaches 0 and reports absent. Later
    // ticks skip the subtraction and report again.
    if (m_Remaining > 0) {
        m_Remaining -= elapsedMilliseconds;
        if (m_Remaining > 0)
            return;
    }
    m_Callback(m_NodeId, false);
}

void Heartbeat::Received(unsigned char nodeId)
{
    if (nodeId != m_NodeId)
        return;
    // The presence report comes before the countdown is re-armed.
    m_Callback(m_NodeId, true);
    m_Remaining = m_Timeout;
}

void Heartbeat::SetNodeId(unsigned char nodeId)
{
    m_NodeId = nodeId;
}

void Heartbeat::Restart()
{
    m_Remaining = m_Timeout;
}
