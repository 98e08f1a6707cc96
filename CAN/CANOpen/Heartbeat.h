#pragma once

#include <functional>

// The time-out of the heartbeat expected from one node, counted down by ticks. Once
// the time has run out, every tick reports the node absent until it is heard again.
class Heartbeat {
public:
    using Callback = std::function<void(unsigned char node, bool present)>;

    // Armed: the full time-out remains. The callback must be set; an empty one fails
    // with std::bad_function_call at the first report.
    Heartbeat(unsigned char nodeId, int timeoutMilliseconds, Callback callback);
    virtual ~Heartbeat() = default;

    // Counts the elapsed time down; at or below 0 reports (node, false), at this and
    // every later tick. Remaining stops at the first value at or below 0.
    void Tick(int elapsedMilliseconds);
    // A heartbeat of the node: reports (node, true) and re-arms. Other nodes are ignored.
    void Received(unsigned char nodeId);
    void SetNodeId(unsigned char nodeId);
    // Re-arms without a report.
    void Restart();

private:
    unsigned char m_NodeId;
    int m_Timeout;
    int m_Remaining;
    Callback m_Callback;
};
