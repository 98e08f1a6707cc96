#pragma once

#include "CAN/ICANBus.h"
#include "tools/canopen-node-sim/InProcessBus.h"

#include <deque>

namespace canopensim {

// The controller's side of an in-process bus as a CAN bus, for a message processor:
// what it sends goes to the simulated nodes, and Pump hands it what they answer.
class ControllerBus : public ICANBus {
public:
    explicit ControllerBus(InProcessBus& bus) : m_Bus(bus) {}

    bool Send(const CanMessage& frame) override { return m_Bus.Send(frame); }
    bool Receive(CanMessage& frame) override;
    // Moves frames both ways, through OnReady, until the bus is quiet.
    void Pump();

private:
    InProcessBus& m_Bus;
    std::deque<CanMessage> m_Waiting;
};

} // namespace canopensim
