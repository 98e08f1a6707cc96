/*
 * Picks a CAN back end from the device string's prefix, builds the per-bus owner lock path from
 * the same prefixes, and offers the whole-record non-blocking read that the devices share.
 */
#include "CAN/Interfaces/ICanDevice.h"

#include "CAN/Interfaces/SimCanDevice.h"
#include "CAN/Interfaces/SocketCanDevice.h"
#include "kit/Settings.h"

#include <cerrno>
#include <net/if.h>
#include <stdexcept>
#include <unistd.h>

namespace kit::Interfaces::CAN {

std::unique_ptr<ICanDevice> ICanDevice::Open(const std::string& device, Role role)
{
    static const std::string socketCan = "socketcan:";
    static const std::string sim = "sim:";
    // compare(0, n, prefix) is zero only when the string starts with the prefix; for
    // "socketcan:can0" the device gets "can0".
    if (device.compare(0, socketCan.size(), socketCan) == 0)
        return std::make_unique<SocketCanDevice>(device.substr(socketCan.size()));
    if (device.compare(0, sim.size(), sim) == 0)
        return std::make_unique<SimCanDevice>(device.substr(sim.size()), role);
    throw std::runtime_error("unknown CAN device \"" + device + "\" (expected socketcan:<interface> or sim:<name>)");
}

namespace {

// A name the kernel takes for a network interface.
bool ValidInterfaceName(const std::string& name)
{
    // IFNAMSIZ counts the terminating null, so a name may have at most IFNAMSIZ - 1 characters.
    if (name.empty() || name.size() >= IFNAMSIZ || name == "." || name == "..")
        return false;
    for (const char c : name)
        if (c == '/' || c == ':' || c == ' ' || c == '\t' || c == '\n')
            return false;
    return true;
}

} // namespace

std::string ICanDevice::OwnerLockPath(const std::string& device)
{
    static const std::string socketCan = "socketcan:";
    static const std::string sim = "sim:";
    if (device.compare(0, socketCan.size(), socketCan) == 0) {
        const std::string name = device.substr(socketCan.size());
        // An interface that is not there has no bus to share; its open says so.
        return ValidInterfaceName(name) && if_nametoindex(name.c_str()) != 0
                   ? "/run/lock/coredata-socketcan." + name + ".lock"
                   : std::string();
    }
    if (device.compare(0, sim.size(), sim) == 0) {
        const std::string name = device.substr(sim.size());
        return SimCanDevice::ValidBusName(name) ? kit::Settings::CanSimDir() + "/." + name + ".lock" : std::string();
    }
    return std::string();
}

ICanDevice::ReadResult ICanDevice::ReadFrom(int fd, void* record, std::size_t size)
{
    ssize_t n = read(fd, record, size);
    // Only a read of exactly size bytes is a frame; a short read or end of file (0) is Failed.
    if (n == static_cast<ssize_t>(size))
        return ReadResult::Frame;
    // An interrupted read is reported as Empty, like a queue with nothing waiting, not as a
    // failure.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return ReadResult::Empty;
    return ReadResult::Failed;
}

} // namespace kit::Interfaces::CAN
