#pragma once

#include <cstdint>
#include <ctime>
#include <ostream>

// One CAN frame as a value: the identifier without flag bits (11 or 29 bits),
// eight data bytes and the monotonic time at which a bus read it. There is no
// length: every frame goes out with eight data bytes.
class CanMessage {
public:
    CanMessage();
    virtual ~CanMessage() = default;
    CanMessage(const CanMessage&) = default;
    CanMessage& operator=(const CanMessage&) = default;

    std::uint32_t m_Id;
    unsigned char m_Data[8];
    timespec m_Timestamp;
};

// Identifier and data decide; the time stamp is not compared.
bool operator==(const CanMessage& a, const CanMessage& b);
bool operator!=(const CanMessage& a, const CanMessage& b);

// Two lines: "Message Identifier = 0x181" and "Message Data = 0x1 0x2 ... 0x8 ";
// the stream is left in decimal.
std::ostream& operator<<(std::ostream& stream, const CanMessage& message);
