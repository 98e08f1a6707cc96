#pragma once

#include "CAN/Interfaces/ICanDevice.h"

namespace kit::Interfaces::CAN {

// A raw CAN socket, non-blocking, bound to one interface with no receive filter.
class SocketCanDevice : public ICanDevice {
public:
    // Throws std::runtime_error naming the failing step (socket, interface index, bind).
    explicit SocketCanDevice(const std::string& interfaceName);
    ~SocketCanDevice() override;
    SocketCanDevice(const SocketCanDevice&) = delete;
    SocketCanDevice& operator=(const SocketCanDevice&) = delete;

    int Handle() const override { return m_Socket; }
    bool Write(const can_frame& frame) override;
    ReadResult Read(can_frame& frame) override;
    bool WriteUrgently(const can_frame* frames, std::size_t count) noexcept override;

private:
    std::string m_Interface;
    int m_Socket = -1;
    bool m_WriteFailing = false;
};

} // namespace kit::Interfaces::CAN
