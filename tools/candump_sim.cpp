// Prints every frame of a CAN bus in the candump log format:
//   (1700000000.123456) can0 181#0102030405060708
// Usage: candump-sim <device>, e.g. candump-sim sim:can0. Stops on SIGINT or SIGTERM.
// It only listens, and joins a simulated bus as a listener: a demo starts beside it.
// A sim:<name> bus lives in COREDATA_CAN_SIM_DIR; without it the program says which
// folder it watches.

#include "CAN/Interfaces/ICanDevice.h"
#include "tools/CanFrameText.h"
#include "tools/SimFolderNote.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

using kit::Interfaces::CAN::ICanDevice;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <device>   (for example sim:can0)\n", argv[0]);
        return 1;
    }
    const std::string device = argv[1];

    // Stop signals are read from a descriptor, so the bus is left in order; a closed
    // output ends the program through a failed write rather than SIGPIPE.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    sigset_t blocked = stop;
    sigaddset(&blocked, SIGPIPE);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    int signals = signalfd(-1, &stop, SFD_CLOEXEC);

    // Watching the bus of another folder shows nothing: the folder taken by default is named.
    std::fputs(tools::DefaultSimFolderNote(argv[0], device).c_str(), stderr);
    std::unique_ptr<ICanDevice> bus;
    try {
        bus = ICanDevice::Open(device, ICanDevice::Role::ListenOnly);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    const std::string name = tools::InterfaceName(device);

    pollfd watched[2] = {{bus->Handle(), POLLIN, 0}, {signals, POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::perror("poll");
            return 1;
        }
        if (watched[1].revents)
            return 0;
        can_frame frame;
        for (;;) {
            auto result = bus->Read(frame);
            if (result == ICanDevice::ReadResult::Empty)
                break;
            if (result == ICanDevice::ReadResult::Failed) {
                std::fprintf(stderr, "%s: read failed on %s\n", argv[0], device.c_str());
                return 1;
            }
            timespec now;
            clock_gettime(CLOCK_REALTIME, &now);
            std::printf("(%lld.%06ld) %s %s\n", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000, name.c_str(),
                        tools::FormatFrame(frame).c_str());
        }
        if (std::fflush(stdout) != 0)
            return 1;
    }
}
