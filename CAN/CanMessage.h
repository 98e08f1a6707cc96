#pragma once

#include <cstdint>
#include <ctime>
#include <ostream>

// One CAN frame as a value: the identifier without flag bits (11 or 29 bits),
// eight data bytes, the number of data bytes the frame carried and the monotonic
// time at which a bus read it. Every frame goes out with eight data bytes, whatever
// its length says; the length tells a reader how many of the bytes a received frame
// really carried (the others are as the bus delivered them).
class CanMessage {
public:
    CanMessage();
    virtual ~CanMessage() = default;
    CanMessage(const CanMessage&) = default;
    CanMessage& operator=(const CanMessage&) = default;

    std::uint32_t m_Id;
    unsigned char m_Data[8];
    // 0 to 8; a new frame has 8.
    std::uint8_t m_Length;
    timespec m_Timestamp;

    // Whether the frame carried data byte `index` (counted from 0).
    bool Carries(unsigned index) const { return index < m_Length; }
};

// Identifier and the eight data bytes decide; length and time stamp are not compared.
bool operator==(const CanMessage& a, const CanMessage& b);
bool operator!=(const CanMessage& a, const CanMessage& b);

// Two lines: "Message Identifier = 0x181" and "Message Data = 0x1 0x2 ... 0x8 ";
// the stream is left in decimal.
std::ostream& operator<<(std::ostream& stream, const CanMessage& message);
