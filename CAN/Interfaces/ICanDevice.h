#pragma once

#include <cstddef>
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
    // Writes the frames, in order, on the descriptors of the device alone: no
    // allocation, no lock, no log line, only async-signal-safe calls, so that a signal
    // handler or another thread may call it while the owner's thread is anywhere,
    // in the middle of a Write too (a frame is one write, so frames never interleave).
    // Never blocks. True when every frame was handed on.
    virtual bool WriteUrgently(const can_frame* frames, std::size_t count) noexcept = 0;

    // Opens "socketcan:<interface>" (a raw CAN socket) or "sim:<name>" (the simulated bus of
    // that name). Throws std::runtime_error naming the step that failed.
    static std::unique_ptr<ICanDevice> Open(const std::string& device);

protected:
    // One read of a whole frame from a non-blocking descriptor.
    static ReadResult ReadFrom(int fd, can_frame& frame);
};

} // namespace kit::Interfaces::CAN
