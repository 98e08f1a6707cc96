#pragma once

#include "CAN/CanMessage.h"
#include "tools/canopen-node-sim/NodeSimulator.h"

#include <deque>
#include <functional>
#include <vector>

namespace canopensim {

// Simulated nodes and one controller in one process. Frames travel through queues, so
// neither side is re-entered while it sends; Pump moves them until the bus is quiet.
// Every frame is also kept in bus order, while logging is on.
class InProcessBus {
public:
    InProcessBus();
    InProcessBus(const InProcessBus&) = delete;
    InProcessBus& operator=(const InProcessBus&) = delete;

    NodeSimulator& Nodes() { return m_Nodes; }

    // A frame of the controller, for the nodes; true also when the queue drops it, as a
    // bus that takes the frame would.
    bool Send(const CanMessage& frame);
    // Delivers the waiting frames both ways until none is left; the controller is
    // offered every frame the nodes sent.
    void Pump(const std::function<void(const CanMessage&)>& controller);

    const std::vector<CanMessage>& Log() const { return m_Log; }
    void ClearLog() { m_Log.clear(); }
    void SetLogging(bool on) { m_Logging = on; }
    // At most this many frames wait for the nodes; more are dropped, and counted.
    // 0: no limit.
    void SetQueueLimit(std::size_t frames) { m_QueueLimit = frames; }
    std::size_t Dropped() const { return m_Dropped; }

private:
    std::deque<CanMessage> m_ToNodes;
    std::deque<CanMessage> m_ToController;
    std::vector<CanMessage> m_Log;
    bool m_Logging = true;
    std::size_t m_QueueLimit = 0;
    std::size_t m_Dropped = 0;
    NodeSimulator m_Nodes;
};

} // namespace canopensim
