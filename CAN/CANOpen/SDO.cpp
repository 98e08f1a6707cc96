/*
 * Encodes and recognises the per-node SDO frames: a request carries the index high byte first, an
 * answer is matched on identifier, index bytes and sub-index, and an abort code is rebuilt from
 * four data bytes.
 */
#include "CAN/CANOpen/SDO.h"

#include <cstdio>

namespace SDO {

CanMessage Request(unsigned char nodeId, unsigned char command, unsigned short index, unsigned char subIndex)
{
    CanMessage frame;
    frame.m_Id = RequestBase + nodeId;
    frame.m_Data[0] = command;
    frame.m_Data[1] = static_cast<unsigned char>(index >> 8);
    frame.m_Data[2] = static_cast<unsigned char>(index & 0xFF);
    frame.m_Data[3] = subIndex;
    return frame;
}

bool AnswersObject(const CanMessage& frame, unsigned char nodeId, unsigned short index, unsigned char subIndex)
{
    return frame.m_Id == ResponseBase + nodeId && frame.m_Data[1] == (index >> 8) && frame.m_Data[2] == (index & 0xFF) &&
           frame.m_Data[3] == subIndex;
}

std::uint32_t AbortCode(const CanMessage& frame)
{
    // The top byte is widened before its 24-bit shift so the result stays in unsigned range.
    return frame.m_Data[4] | (frame.m_Data[5] << 8) | (frame.m_Data[6] << 16) | (std::uint32_t(frame.m_Data[7]) << 24);
}

std::string Describe(unsigned char nodeId, unsigned short index)
{
    char text[48];
    std::snprintf(text, sizeof text, "(Node = %u; Index = %x)", static_cast<unsigned>(nodeId), static_cast<unsigned>(index));
    return text;
}

} // namespace SDO
