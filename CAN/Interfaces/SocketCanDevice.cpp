#include "CAN/Interfaces/SocketCanDevice.h"

#include "kit/Log.h"

#include <cerrno>
#include <cstring>
#include <linux/can/raw.h>
#include <net/if.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kit::Interfaces::CAN {

namespace {

std::runtime_error Failure(const std::string& interfaceName, const std::string& step, int error)
{
    return std::runtime_error("socketcan:" + interfaceName + ": " + step + ": " + std::strerror(error));
}

} // namespace

SocketCanDevice::SocketCanDevice(const std::string& interfaceName) : m_Interface(interfaceName)
{
    if (interfaceName.empty() || interfaceName.size() >= IFNAMSIZ)
        throw Failure(interfaceName, "interface name", EINVAL);
    m_Socket = socket(PF_CAN, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, CAN_RAW);
    if (m_Socket < 0)
        throw Failure(interfaceName, "socket", errno);
    unsigned index = if_nametoindex(interfaceName.c_str());
    if (index == 0) {
        int error = errno;
        close(m_Socket);
        throw Failure(interfaceName, "interface index", error);
    }
    sockaddr_can address{};
    address.can_family = AF_CAN;
    address.can_ifindex = static_cast<int>(index);
    if (bind(m_Socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        close(m_Socket);
        throw Failure(interfaceName, "bind", error);
    }
}

SocketCanDevice::~SocketCanDevice() { close(m_Socket); }

bool SocketCanDevice::Write(const can_frame& frame)
{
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

ICanDevice::ReadResult SocketCanDevice::Read(can_frame& frame)
{
    return ReadFrom(m_Socket, frame);
}

} // namespace kit::Interfaces::CAN
