#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <linux/can.h>
#include <memory>
#include <string>

namespace kit::Interfaces::CAN {

// Raw access to one CAN interface, frames as SocketCAN gives them (identifier with
// its flag bits, length, eight data bytes), each with the time it reached the bus. The
// handle becomes readable when frames wait, for a main-loop watch.
class ICanDevice {
public:
    enum class ReadResult { Frame, Empty, Failed };

    virtual ~ICanDevice() = default;

    virtual int Handle() const = 0;
    // True when the frame was handed on; never blocks.
    virtual bool Write(const can_frame& frame) = 0;
    // One waiting frame and the time it reached the bus on CLOCK_MONOTONIC (the
    // interface's receive time, or the sender's on the simulated bus), so that frames
    // that waited while their reader was busy keep the times they came at; never
    // blocks. `reached` is set only for a frame.
    virtual ReadResult Read(can_frame& frame, timespec& reached) = 0;
    // The same without the time.
    ReadResult Read(can_frame& frame)
    {
        timespec reached{};
        return Read(frame, reached);
    }
    // Writes the frames, in order, on the descriptors of the device alone: no
    // allocation, no lock, no log line, only async-signal-safe calls, so that a signal
    // handler or another thread may call it while the owner's thread is anywhere,
    // in the middle of a Write too (a frame is one write, so frames never interleave).
    // Never blocks. True when every frame was handed on.
    virtual bool WriteUrgently(const can_frame* frames, std::size_t count) noexcept = 0;
    // How many frames this device's receive queue had no room for since it opened, as
    // far as the device learns it (with the frames read after them); 0 where it cannot.
    virtual std::uint64_t ReceiveDrops() const { return 0; }

    // What a program does on a bus: send and receive, or only listen (a bus monitor),
    // which a simulated bus shows its other users (SimCanDevice).
    enum class Role { SendAndReceive, ListenOnly };

    // Opens "socketcan:<interface>" (a raw CAN socket) or "sim:<name>" (the simulated bus of
    // that name). Throws std::runtime_error naming the step that failed.
    static std::unique_ptr<ICanDevice> Open(const std::string& device, Role role = Role::SendAndReceive);

    // The lock file (kit::InstanceLock) of the one program that drives the bus of the
    // device, the same for every program that names the same bus: for "sim:<name>"
    // "<kit::Settings::CanSimDir()>/.<name>.lock", beside the bus's folder (no bus name
    // starts with a dot); for "socketcan:<interface>" "/run/lock/coredata-socketcan.
    // <interface>.lock", whatever root a program runs on. Empty for a device that Open
    // refuses by its name, and for an interface that is not there.
    static std::string OwnerLockPath(const std::string& device);

protected:
    // One read of a whole record (a frame, or what a device sends in its place) from a
    // non-blocking descriptor.
    static ReadResult ReadFrom(int fd, void* record, std::size_t size);
};

} // namespace kit::Interfaces::CAN
