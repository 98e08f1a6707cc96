/*
 * Joins a bus to its message mappings. Received frames go from the bus's OnReady through
 * OnFramesReady into the HandleMessage of each mapping in the receive list. Frames that mappings
 * emit on m_NoFrame or m_Transmit reach bus->Send through connected slots.
 */
#include "CAN/CANMessageProcessor.h"

#include <utility>

namespace {

const std::uint8_t NmtResetNode = 0x81;

// A slot that holds its own share of the bus.
void ConnectToBus(MessageMapping::FrameSignal& signal, const std::shared_ptr<ICANBus>& bus)
{
    // The lambda captures the shared_ptr, so each connection keeps the bus alive and returns the
    // result of Send.
    signal.connect([bus](const CanMessage& frame) { return bus->Send(frame); });
}

} // namespace

CANMessageProcessor::CANMessageProcessor(std::shared_ptr<ICANBus> bus) : m_Bus(std::move(bus))
{
    m_Bus->OnReady = [this] { OnFramesReady(); };
}

void CANMessageProcessor::AddMapping(const std::shared_ptr<MessageMapping>& mapping)
{
    m_Mappings.push_back(mapping);
    ConnectToBus(mapping->m_NoFrame, m_Bus);
}

void CANMessageProcessor::ConnectTransmitter(const std::shared_ptr<MessageMapping>& mapping)
{
    ConnectToBus(mapping->m_Transmit, m_Bus);
    m_Transmitters.push_back(mapping);
}

void CANMessageProcessor::OnFramesReady()
{
    CanMessage frame;
    // One call drains every waiting frame, reusing the same frame object.
    while (m_Bus->Receive(frame)) {
        if (frame.m_Id == 0)
            continue;
        for (const auto& mapping : m_Mappings)
            mapping->HandleMessage(frame);
    }
}

void CANMessageProcessor::ResetNode(std::uint8_t nodeId)
{
    CanMessage frame;
    frame.m_Id = 0;
    // NMT layout: byte 0 is the command and byte 1 the node id, where 0 addresses every node under
    // CANopen.
    frame.m_Data[0] = NmtResetNode;
    frame.m_Data[1] = nodeId;
    m_Bus->Send(frame);
}
