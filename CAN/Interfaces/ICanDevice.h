#pragma once

#include <linux/can.h>
#include <memory>
#include <string>

namespace kit::Interfaces::CAN {

// Raw access to one CAN interface, frames as SocketCAN gives them (identifier with
// its flag bits, length, eight data bytes). The handle becomes readable when
// frames wait, for a main-loop watch.
class ICanDevice {
public:
    enum class ReadResult { Frame, Empty, Failed };

    virtual ~ICanDevice() = default;

    virtual int Handle() const = 0;
    // True when the frame was handed on; never blocks.
    virtual bool Write(const can_frame& frame) = 0;
    // One waiting frame; never blocks.
    virtual ReadResult Read(can_frame& frame) = 0;

    // Opens "socketcan:<interface>" (a raw CAN socket) or "sim:<name>" (the simulated bus of
    // that name). Throws std::runtime_error naming the step that failed.
    static std::unique_ptr<ICanDevice> Open(const std::string& device);

protected:
    // One read of a whole frame from a non-blocking descriptor.
    static ReadResult ReadFrom(int fd, can_frame& frame);
};

} // namespace kit::Interfaces::CAN
