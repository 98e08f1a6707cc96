#pragma once

#include "CAN/Interfaces/ICanDevice.h"

#include <cstdint>

namespace kit::Interfaces::CAN {

// A raw CAN socket, non-blocking, bound to one interface with no receive filter. The
// kernel stamps every frame as the interface receives it (SO_TIMESTAMPNS); a frame
// read later keeps that time.
class SocketCanDevice : public ICanDevice {
public:
    // Throws std::runtime_error naming the failing step (socket, interface index, bind).
    explicit SocketCanDevice(const std::string& interfaceName);
    ~SocketCanDevice() override;
    SocketCanDevice(const SocketCanDevice&) = delete;
    SocketCanDevice& operator=(const SocketCanDevice&) = delete;

    int Handle() const override { return m_Socket; }
    bool Write(const can_frame& frame) override;
    using ICanDevice::Read;
    // `reached`: the kernel's receive stamp, taken to the monotonic clock; the time of
    // the read where the kernel gave none.
    ReadResult Read(can_frame& frame, timespec& reached) override;
    bool WriteUrgently(const can_frame* frames, std::size_t count) noexcept override;
    // The kernel's count of frames the socket's queue dropped (SO_RXQ_OVFL), as the
    // frames read so far carried it.
    std::uint64_t ReceiveDrops() const override { return m_ReceiveDrops; }

    // A receive stamp of the real-time clock as a time of the monotonic clock, given
    // both clocks read now: as long before `monotonicNow` as it is before `realNow`,
    // and never later than `monotonicNow`.
    static timespec OnMonotonicClock(const timespec& received, const timespec& realNow, const timespec& monotonicNow);

private:
    std::string m_Interface;
    int m_Socket = -1;
    bool m_WriteFailing = false;
    std::uint32_t m_KernelDrops = 0;
    std::uint64_t m_ReceiveDrops = 0;
};

} // namespace kit::Interfaces::CAN
