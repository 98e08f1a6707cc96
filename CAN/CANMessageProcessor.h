#pragma once

#include "CAN/ICANBus.h"
#include "CAN/MessageMapping.h"

#include <cstdint>
#include <list>
#include <memory>

// Joins one bus with its mappings: it is the bus's OnReady handler, reads every
// waiting frame and offers each one to every mapping of its receive list, and sends
// what the mappings emit through the bus.
class CANMessageProcessor {
public:
    // Installs OnFramesReady of this processor as the bus's OnReady, replacing whatever
    // was there. The destructor leaves OnReady as it is.
    explicit CANMessageProcessor(std::shared_ptr<ICANBus> bus);
    CANMessageProcessor(const CANMessageProcessor&) = delete;
    CANMessageProcessor& operator=(const CANMessageProcessor&) = delete;

    // Appends the mapping to the receive list and sends its m_NoFrame frames on the bus.
    void AddMapping(const std::shared_ptr<MessageMapping>& mapping);
    // Sends the mapping's m_Transmit frames on the bus and keeps the mapping alive; it is
    // not offered received frames.
    void ConnectTransmitter(const std::shared_ptr<MessageMapping>& mapping);

    // The read loop: while the bus yields frames, each is offered to every mapping of
    // the receive list in list order. A frame with identifier 0 (an NMT command, which
    // only this controller sends) is offered to none.
    void OnFramesReady();

    // Sends the NMT command "reset node" for the node straight to the bus.
    void ResetNode(std::uint8_t nodeId);

private:
    std::list<std::shared_ptr<MessageMapping>> m_Mappings;
    std::list<std::shared_ptr<MessageMapping>> m_Transmitters;
    std::shared_ptr<ICANBus> m_Bus;
};
