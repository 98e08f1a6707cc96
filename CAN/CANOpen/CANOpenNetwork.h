#pragma once

#include "CAN/ICANBus.h"

#include <memory>

// The NMT master's commands to the nodes of one bus.
class CANOpenNetwork {
public:
    explicit CANOpenNetwork(std::shared_ptr<ICANBus> bus);
    virtual ~CANOpenNetwork() = default;

    // Sends NMT reset node {0x000: 81 <node> 00 00 00 00 00 00} at once. Only node ids
    // 1 to 127 name one node; any other id (0 would reset every node) is logged and
    // nothing is sent.
    void ResetNode(unsigned nodeId);

private:
    std::shared_ptr<ICANBus> m_Bus;
};
