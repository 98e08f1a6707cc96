/*
 * Moves frames between the controller and the node simulator through two queues, logging each one
 * while logging is on.
 */
#include "tools/canopen-node-sim/InProcessBus.h"

namespace canopensim {

// The nodes' send callback logs their frames and queues them for the controller instead of
// delivering them at once.
InProcessBus::InProcessBus()
    : m_Nodes([this](const CanMessage& frame) {
          if (m_Logging)
              m_Log.push_back(frame);
          m_ToController.push_back(frame);
      })
{
}

bool InProcessBus::Send(const CanMessage& frame)
{
    if (m_Logging)
        m_Log.push_back(frame);
    if (m_QueueLimit && m_ToNodes.size() >= m_QueueLimit)
        ++m_Dropped;
    else
        m_ToNodes.push_back(frame);
    return true;
}

void InProcessBus::Pump(const std::function<void(const CanMessage&)>& controller)
{
    // The loop repeats because the controller callback may send again and the nodes may answer. It
    // ends only when both queues are empty at the same check.
    while (!m_ToNodes.empty() || !m_ToController.empty()) {
        while (!m_ToNodes.empty()) {
            const CanMessage frame = m_ToNodes.front();
            m_ToNodes.pop_front();
            m_Nodes.HandleFrame(frame);
        }
        while (!m_ToController.empty()) {
            const CanMessage frame = m_ToController.front();
            m_ToController.pop_front();
            if (controller)
                controller(frame);
        }
    }
}

} // namespace canopensim
