/*
 * Answers the LSS requests of one simulated node. A full four-step address match or a global
 * switch sets the selected state. While selected, a configure node id request is stored, and the
 * node takes it later through TakePendingNodeId.
 */
#include "tools/canopen-node-sim/LssSlave.h"

#include <utility>

namespace canopensim {

namespace {

// The 32-bit argument in bytes 1 to 4, least significant first: 78 56 34 12 gives 0x12345678.
std::uint32_t Argument(const CanMessage& frame)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | frame.m_Data[1 + i];
    return value;
}

} // namespace

LssSlave::LssSlave(Address address, Send send) : m_Address(address), m_Send(std::move(send)) {}

void LssSlave::Handle(const CanMessage& request)
{
    if (request.m_Id != RequestId)
        return;
    const unsigned char command = request.m_Data[0];
    switch (command) {
    case 0x04:
        // Values other than 0 and 1 leave the selection alone, but any switch restarts address
        // matching.
        if (request.m_Data[1] == 0)
            m_Selected = false;
        else if (request.m_Data[1] == 1)
            m_Selected = true;
        m_Matched = 0;
        return;
    case 0x11:
        // An unselected slave neither stores the id nor answers.
        if (!m_Selected)
            return;
        // Id 0 and ids above 127 are refused, and the previous pending id stays in place.
        if (m_Refusing || request.m_Data[1] == 0 || request.m_Data[1] > 127) {
            Answer(0x11, 1);
            return;
        }
        m_Pending = request.m_Data[1];
        Answer(0x11, 0);
        return;
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43: {
        const int part = command - 0x40;
        const std::uint32_t expected[] = {m_Address.vendor, m_Address.product, m_Address.revision, m_Address.serial};
        // A selection starts at the vendor; a part out of turn or unequal starts over.
        if (part != m_Matched || Argument(request) != expected[part]) {
            m_Matched = 0;
            return;
        }
        // Only the fourth consecutive match answers; the earlier parts pass silently.
        if (++m_Matched == 4) {
            m_Matched = 0;
            m_Selected = true;
            Answer(0x44, 1);
        }
        return;
    }
    default:
        return;
    }
}

unsigned char LssSlave::TakePendingNodeId()
{
    const unsigned char pending = m_Pending;
    // Taking the id clears it, so a second take returns 0.
    m_Pending = 0;
    return pending;
}

void LssSlave::Answer(unsigned char command, unsigned char value)
{
    CanMessage answer;
    answer.m_Id = AnswerId;
    // The unused bytes go out as zero.
    for (auto& byte : answer.m_Data)
        byte = 0;
    answer.m_Data[0] = command;
    answer.m_Data[1] = value;
    m_Send(answer);
}

} // namespace canopensim
