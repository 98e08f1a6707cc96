/*
 * Builds the NMT command frame that ResetNodeFrame wraps for a node reset.
 */
#include "CAN/CANOpen/NMT.h"

namespace NMT {

CanMessage CommandFrame(unsigned char command, unsigned char nodeId)
{
    CanMessage frame;
    frame.m_Id = 0;
    frame.m_Data[0] = command;
    frame.m_Data[1] = nodeId;
    return frame;
}

} // namespace NMT
