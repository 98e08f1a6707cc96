#include "CAN/Interfaces/ICanDevice.h"

#include "CAN/Interfaces/SimCanDevice.h"
#include "CAN/Interfaces/SocketCanDevice.h"

#include <cerrno>
#include <stdexcept>
#include <unistd.h>

namespace kit::Interfaces::CAN {

std::unique_ptr<ICanDevice> ICanDevice::Open(const std::string& device)
{
    static const std::string socketCan = "socketcan:";
    static const std::string sim = "sim:";
    if (device.compare(0, socketCan.size(), socketCan) == 0)
        return std::make_unique<SocketCanDevice>(device.substr(socketCan.size()));
    if (device.compare(0, sim.size(), sim) == 0)
        return std::make_unique<SimCanDevice>(device.substr(sim.size()));
    throw std::runtime_error("unknown CAN device \"" + device + "\" (expected socketcan:<interface> or sim:<name>)");
}

ICanDevice::ReadResult ICanDevice::ReadFrom(int fd, void* record, std::size_t size)
{
    ssize_t n = read(fd, record, size);
    if (n == static_cast<ssize_t>(size))
        return ReadResult::Frame;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return ReadResult::Empty;
    return ReadResult::Failed;
}

} // namespace kit::Interfaces::CAN
