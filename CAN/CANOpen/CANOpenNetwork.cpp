/*
 * Sends the NMT master's reset-node command for a single node over the shared bus.
 */
#include "CAN/CANOpen/CANOpenNetwork.h"

#include "CAN/CANOpen/NMT.h"
#include "kit/Log.h"

#include <utility>

CANOpenNetwork::CANOpenNetwork(std::shared_ptr<ICANBus> bus) : m_Bus(std::move(bus)) {}

void CANOpenNetwork::ResetNode(unsigned nodeId)
{
    // The check comes before the narrowing cast, so 256 is refused instead of wrapping to 0.
    if (nodeId < 1 || nodeId > 127) {
        kit::Log::Error("CANOpenNetwork::ResetNode: %u is not a node id, no reset sent", nodeId);
        return;
    }
    m_Bus->Send(NMT::ResetNodeFrame(static_cast<unsigned char>(nodeId)));
}
