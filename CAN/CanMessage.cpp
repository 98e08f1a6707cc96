/*
 * New frames have a zero identifier, zero data and time stamp, and length 8. Comparison looks only
 * at identifier and data, and printing shows both in hex.
 */
#include "CAN/CanMessage.h"

#include <algorithm>
#include <sstream>

CanMessage::CanMessage() : m_Id(0), m_Data{}, m_Length(8), m_Timestamp{} {}

bool operator==(const CanMessage& a, const CanMessage& b)
{
    return a.m_Id == b.m_Id && std::equal(a.m_Data, a.m_Data + 8, b.m_Data);
}

bool operator!=(const CanMessage& a, const CanMessage& b) { return !(a == b); }

std::ostream& operator<<(std::ostream& stream, const CanMessage& message)
{
    // Formatted apart so that the caller's flags (upper case, width) change nothing.
    std::ostringstream text;
    text << std::hex << "Message Identifier = 0x" << message.m_Id << "\nMessage Data = ";
    // All eight bytes are printed, whatever m_Length says.
    for (unsigned char byte : message.m_Data)
        text << "0x" << static_cast<unsigned>(byte) << ' ';
    text << '\n';
    return stream << text.str() << std::dec;
}
