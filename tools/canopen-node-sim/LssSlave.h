#pragma once

#include "CAN/CanMessage.h"

#include <cstdint>
#include <functional>

namespace canopensim {

// The LSS slave of one simulated device, as far as this system's master uses it:
// the selective switch by the full LSS address (0x40 vendor, 0x41 product, 0x42
// revision, 0x43 serial, each request compared in turn), answered {0x7E4: 44 01}
// when all four matched; configure node id (0x11) while selected, answered
// {11 00}, or {11 01} when refused; switch state global (0x04) 0 back to waiting,
// 1 to configuration for every slave. The configured id is kept for the device to
// take at its next reset.
class LssSlave {
public:
    using Send = std::function<void(const CanMessage&)>;

    static constexpr std::uint32_t RequestId = 0x7E5;
    static constexpr std::uint32_t AnswerId = 0x7E4;

    struct Address {
        std::uint32_t vendor = 0;
        std::uint32_t product = 0;
        std::uint32_t revision = 0;
        std::uint32_t serial = 0;
    };

    LssSlave(Address address, Send send);

    // A frame on 0x7E5; other identifiers are ignored.
    void Handle(const CanMessage& request);

    bool Selected() const { return m_Selected; }
    // The node id configured since the last TakePendingNodeId, or 0.
    unsigned char PendingNodeId() const { return m_Pending; }
    unsigned char TakePendingNodeId();
    // Every configure node id request is answered with a refusal.
    void SetRefusing(bool refusing) { m_Refusing = refusing; }
    const Address& GetAddress() const { return m_Address; }

private:
    void Answer(unsigned char command, unsigned char value);

    Address m_Address;
    Send m_Send;
    // The parts of the address matched so far, in request order (0 to 4).
    int m_Matched = 0;
    bool m_Selected = false;
    bool m_Refusing = false;
    unsigned char m_Pending = 0;
};

} // namespace canopensim
