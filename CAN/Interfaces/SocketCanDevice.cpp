/*
 * Opens a raw CAN socket on one interface, writes frames to it and reads them back with their
 * control messages. The constructor goes step by step and closes the socket before throwing at any
 * step after it exists. Read turns the kernel's real-time receive stamp into a monotonic time and
 * adds up the kernel's drop counter as differences between reads. Write logs only the first of a
 * run of failures, while WriteUrgently writes every frame and reports only whether all of them
 * went out.
 */
#include "CAN/Interfaces/SocketCanDevice.h"

#include "CoreData/TimeFunctions.h"
#include "kit/Log.h"

#include <cerrno>
#include <cstring>
#include <linux/can/raw.h>
#include <net/if.h>
#include <cstdint>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace kit::Interfaces::CAN {

namespace {

// Takes the error number as an argument rather than reading errno, so callers can save errno
// before close() changes it.
std::runtime_error Failure(const std::string& interfaceName, const std::string& step, int error)
{
    return std::runtime_error("socketcan:" + interfaceName + ": " + step + ": " + std::strerror(error));
}

} // namespace

SocketCanDevice::SocketCanDevice(const std::string& interfaceName) : m_Interface(interfaceName)
{
    // IFNAMSIZ counts the terminating null, so a name of IFNAMSIZ characters or more cannot name
    // an interface; this is checked before any socket exists, so nothing needs closing.
    if (interfaceName.empty() || interfaceName.size() >= IFNAMSIZ)
        throw Failure(interfaceName, "interface name", EINVAL);
    // Non-blocking, so neither Read nor Write ever waits on the bus.
    m_Socket = socket(PF_CAN, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, CAN_RAW);
    if (m_Socket < 0)
        throw Failure(interfaceName, "socket", errno);
    unsigned index = if_nametoindex(interfaceName.c_str());
    if (index == 0) {
        // errno is saved first because close() may overwrite it.
        int error = errno;
        close(m_Socket);
        throw Failure(interfaceName, "interface index", error);
    }
    sockaddr_can address{};
    address.can_family = AF_CAN;
    address.can_ifindex = static_cast<int>(index);
    // Bound to this one interface index with no filter set, so the socket receives every
    // identifier on that interface.
    if (bind(m_Socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        close(m_Socket);
        throw Failure(interfaceName, "bind", error);
    }
    // Without the kernel's stamps a frame is stamped when it is read.
    const int on = 1;
    if (setsockopt(m_Socket, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0)
        kit::Log::Warning("socketcan:" + interfaceName + ": no receive time stamps (" + std::strerror(errno) +
                          "); frames are stamped when they are read");
    // The kernel's count of the frames the socket's queue had no room for comes with
    // each frame read.
    if (setsockopt(m_Socket, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on) != 0)
        kit::Log::Notice("socketcan:" + interfaceName + ": the kernel does not count frames dropped by a full queue (" +
                         std::strerror(errno) + ")");
}

SocketCanDevice::~SocketCanDevice() { close(m_Socket); }

bool SocketCanDevice::Write(const can_frame& frame)
{
    // A short write counts as a failure; a success clears the flag so the next failure is logged
    // again.
    if (write(m_Socket, &frame, sizeof frame) == static_cast<ssize_t>(sizeof frame)) {
        m_WriteFailing = false;
        return true;
    }
    // A bus without partners fails every write; one line per run of failures.
    if (!m_WriteFailing)
        kit::Log::Error("socketcan:" + m_Interface + ": write: " + std::strerror(errno));
    m_WriteFailing = true;
    return false;
}

bool SocketCanDevice::WriteUrgently(const can_frame* frames, std::size_t count) noexcept
{
    bool all = true;
    for (std::size_t i = 0; i < count; ++i)
        all = write(m_Socket, &frames[i], sizeof frames[i]) == static_cast<ssize_t>(sizeof frames[i]) && all;
    return all;
}

// Example: received at real 10.0 s, realNow 10.3 s, monotonicNow 500.0 s gives ago 0.3 s and a
// result of 499.7 s. A stamp later than realNow, as after the real clock was set back, gives ago ≤
// 0 and so monotonicNow itself; the result is clamped at 0.
timespec SocketCanDevice::OnMonotonicClock(const timespec& received, const timespec& realNow, const timespec& monotonicNow)
{
    const std::int64_t ago = TimespecToNanoseconds(realNow) - TimespecToNanoseconds(received);
    std::int64_t at = TimespecToNanoseconds(monotonicNow) - (ago > 0 ? ago : 0);
    if (at < 0)
        at = 0;
    return NanosecondsToTimespec(at);
}

ICanDevice::ReadResult SocketCanDevice::Read(can_frame& frame, timespec& reached)
{
    iovec data{&frame, sizeof frame};
    // Room for both control messages, the timestamp and the drop count, aligned as the CMSG macros
    // require.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec)) + CMSG_SPACE(sizeof(std::uint32_t))];
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(m_Socket, &message, MSG_DONTWAIT);
    // EINTR counts as Empty, just like no frame waiting, so the caller simply tries again later.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return ReadResult::Empty;
    // Any other error, or a read that is not exactly one frame, is Failed, and `frame` is not to
    // be used.
    if (n != static_cast<ssize_t>(sizeof frame))
        return ReadResult::Failed;
    timespec monotonicNow{};
    // The monotonic clock is read once, so both the fallback stamp and the conversion use the same
    // instant.
    clock_gettime(CLOCK_MONOTONIC, &monotonicNow);
    reached = monotonicNow;
    for (cmsghdr* item = CMSG_FIRSTHDR(&message); item; item = CMSG_NXTHDR(&message, item)) {
        if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_TIMESTAMPNS &&
            item->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
            timespec received{};
            std::memcpy(&received, CMSG_DATA(item), sizeof received);
            timespec realNow{};
            clock_gettime(CLOCK_REALTIME, &realNow);
            reached = OnMonotonicClock(received, realNow, monotonicNow);
        } else if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SO_RXQ_OVFL &&
                   item->cmsg_len >= CMSG_LEN(sizeof(std::uint32_t))) {
            std::uint32_t dropped = 0;
            std::memcpy(&dropped, CMSG_DATA(item), sizeof dropped);
            // The kernel's count runs on from the socket's start and wraps at 32 bits.
            m_ReceiveDrops += static_cast<std::uint32_t>(dropped - m_KernelDrops);
            m_KernelDrops = dropped;
        }
    }
    return ReadResult::Frame;
}

} // namespace kit::Interfaces::CAN
