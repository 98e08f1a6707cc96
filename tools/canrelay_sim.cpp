// Joins two CAN buses (simulated ones above all) and passes every frame of each on to the
// other, as one cable would; the frames of chosen identifiers that come from the first
// bus may be passed on late and some lost, as a busy bus delays them:
//
//   canrelay-sim [--late <min>-<max>] [--apart <ms>] [--lose <n>] [--seed <s>]
//                [--ids <id>[,<id>...]] <modules' bus> <program's bus>
//
// --ids names the identifiers (hexadecimal, as candump shows them) whose frames from the
// modules' bus are held: each for a time drawn from --late (milliseconds, 0-0 unless
// given), behind every held frame before it, so that a late frame holds back those after
// it and they come bunched, --apart milliseconds apart (0 unless given: at once); with
// --lose n one in n of them (drawn) never comes. The draws come from --seed (1 unless
// given). A frame reaches the other bus when this program sends it, and a simulated bus
// stamps it then. Stops on SIGINT or SIGTERM.
//
// The program's bus is the one the control program runs on; the modules (canopen-node-sim)
// run on the other, for example
//   canopen-node-sim ... sim:can0m 6:kind=hub ... &
//   canrelay-sim --late 0-300 --lose 5 --ids 18F,28F sim:can0m sim:can0

#include "CAN/Interfaces/ICanDevice.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <exception>
#include <memory>
#include <poll.h>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>
#include <utility>

using kit::Interfaces::CAN::ICanDevice;

namespace {

void Usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s [--late <min>-<max>] [--apart <ms>] [--lose <n>] [--seed <s>] [--ids <id>[,<id>...]] "
                 "<modules' bus> <program's bus>\n"
                 "  for example: %s --late 0-300 --lose 5 --ids 18F,28F sim:can0m sim:can0\n",
                 program, program);
}

std::int64_t NowNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool ParseUnsigned(const std::string& text, int base, unsigned long& value)
{
    if (text.empty() || text[0] == '-')
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text.c_str(), &end, base);
    return errno == 0 && *end == '\0';
}

struct Held {
    std::int64_t dueNs;
    can_frame frame;
};

} // namespace

int main(int argc, char** argv)
{
    unsigned long lateMin = 0, lateMax = 0, apart = 0, lose = 0, seed = 1;
    std::set<canid_t> ids;
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-' && argv[arg][1] == '-'; arg += 2) {
        const std::string option = argv[arg];
        if (arg + 1 >= argc) {
            Usage(argv[0]);
            return 1;
        }
        const std::string value = argv[arg + 1];
        bool good = false;
        if (option == "--late") {
            const std::size_t dash = value.find('-');
            good = dash != std::string::npos && ParseUnsigned(value.substr(0, dash), 10, lateMin) &&
                   ParseUnsigned(value.substr(dash + 1), 10, lateMax) && lateMin <= lateMax && lateMax <= 60000;
        } else if (option == "--apart") {
            good = ParseUnsigned(value, 10, apart) && apart <= 1000;
        } else if (option == "--lose") {
            good = ParseUnsigned(value, 10, lose);
        } else if (option == "--seed") {
            good = ParseUnsigned(value, 10, seed);
        } else if (option == "--ids") {
            std::istringstream list(value);
            std::string id;
            good = true;
            while (good && std::getline(list, id, ',')) {
                unsigned long parsed = 0;
                good = ParseUnsigned(id, 16, parsed) && parsed <= CAN_EFF_MASK;
                ids.insert(static_cast<canid_t>(parsed));
            }
        }
        if (!good) {
            std::fprintf(stderr, "%s: %s %s is not understood\n", argv[0], option.c_str(), value.c_str());
            Usage(argv[0]);
            return 1;
        }
    }
    if (argc - arg != 2) {
        Usage(argv[0]);
        return 1;
    }

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    const int signals = signalfd(-1, &stop, SFD_CLOEXEC);

    std::unique_ptr<ICanDevice> modules, program;
    try {
        modules = ICanDevice::Open(argv[arg]);
        program = ICanDevice::Open(argv[arg + 1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }

    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    std::deque<Held> held;
    std::int64_t lastDueNs = 0;
    unsigned long passed = 0, lost = 0;
    pollfd watched[3] = {{modules->Handle(), POLLIN, 0}, {program->Handle(), POLLIN, 0}, {signals, POLLIN, 0}};
    for (;;) {
        int timeoutMs = -1;
        if (!held.empty())
            timeoutMs = static_cast<int>(std::max<std::int64_t>(0, (held.front().dueNs - NowNs() + 999999) / 1000000));
        if (poll(watched, 3, timeoutMs) < 0 && errno != EINTR) {
            std::perror("poll");
            return 1;
        }
        if (watched[2].revents) {
            std::fprintf(stderr, "%s: %lu held frames passed on, %lu lost\n", argv[0], passed, lost);
            return 0;
        }
        can_frame frame;
        while (program->Read(frame) == ICanDevice::ReadResult::Frame)
            modules->Write(frame);
        while (modules->Read(frame) == ICanDevice::ReadResult::Frame) {
            if (ids.count(frame.can_id & CAN_EFF_MASK) == 0) {
                program->Write(frame);
                continue;
            }
            if (lose > 0 && random() % lose == 0) {
                ++lost;
                continue;
            }
            const std::int64_t late = static_cast<std::int64_t>(lateMin + random() % (lateMax - lateMin + 1));
            const std::int64_t behind = held.empty() ? 0 : lastDueNs + static_cast<std::int64_t>(apart) * 1000000;
            lastDueNs = std::max(behind, NowNs() + late * 1000000);
            held.push_back(Held{lastDueNs, frame});
        }
        const std::int64_t now = NowNs();
        while (!held.empty() && held.front().dueNs <= now) {
            program->Write(held.front().frame);
            held.pop_front();
            ++passed;
        }
    }
}
