// Joins two CAN buses (simulated ones above all) and passes every frame of each on to the
// other, as one cable would; the frames of chosen identifiers that come from the first
// bus may be passed on late and some lost, as a busy bus delays them:
//
//   canrelay-sim [--late <min>-<max>] [--apart <ms>|<min>-<max>] [--lose <n>]
//                [--hold <ms>/<every>] [--again <every>] [--seed <s>]
//                [--ids <id>[,<id>...]] <modules' bus> <program's bus>
//
// --ids names the identifiers (hexadecimal, as candump shows them) whose frames from the
// modules' bus are held: each for a time drawn from --late (milliseconds, 0-0 unless
// given), behind every held frame before it, so that a late frame holds back those after
// it and they come bunched, --apart milliseconds apart (drawn for each frame from a range;
// 0 unless given: at once); with --lose n one in n of them (drawn) never comes. With
// --hold, the bus holds them for the last <ms> ms of every <every> ms from the first such
// frame on, and then lets them through in the order sent, --apart apart, as a bus that
// delays a module's frames for seconds does. With --again, every <every> ms the frame of
// an identifier passed on before the newest is passed on once more, 1 to 3 ms (drawn)
// after the newest, as a gateway that reorders frames or a module that repeats a stale
// buffer does. The draws come from --seed (1 unless given). A frame reaches the other bus
// when this program sends it, and a simulated bus stamps it then. Stops on SIGINT or
// SIGTERM, saying how many held frames it passed on, lost and passed on again.
//
// The program's bus is the one the control program runs on; the modules (canopen-node-sim)
// run on the other, for example
//   canopen-node-sim ... sim:can0m 6:kind=hub ... &
//   canrelay-sim --late 0-300 --lose 5 --ids 18F,28F sim:can0m sim:can0
//   canrelay-sim --hold 2500/15000 --apart 1-10 --ids 18F sim:can0m sim:can0

#include "CAN/Interfaces/ICanDevice.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <exception>
#include <map>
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
                 "usage: %s [--late <min>-<max>] [--apart <ms>|<min>-<max>] [--lose <n>] [--hold <ms>/<every>] "
                 "[--again <every>] [--seed <s>] [--ids <id>[,<id>...]] <modules' bus> <program's bus>\n"
                 "  for example: %s --late 0-300 --lose 5 --ids 18F,28F sim:can0m sim:can0\n"
                 "               %s --hold 2500/15000 --apart 1-10 --ids 18F sim:can0m sim:can0\n",
                 program, program, program);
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

// "<a><separator><b>", two unsigned decimals; a lone "<a>" is a to a where `single`.
bool ParsePair(const std::string& text, char separator, bool single, unsigned long& a, unsigned long& b)
{
    const std::size_t at = text.find(separator);
    if (at == std::string::npos)
        return single && ParseUnsigned(text, 10, a) && ParseUnsigned(text, 10, b);
    return ParseUnsigned(text.substr(0, at), 10, a) && ParseUnsigned(text.substr(at + 1), 10, b);
}

struct Held {
    std::int64_t dueNs;
    can_frame frame;
};

} // namespace

int main(int argc, char** argv)
{
    unsigned long lateMin = 0, lateMax = 0, apartMin = 0, apartMax = 0, lose = 0, seed = 1;
    unsigned long holdMs = 0, holdEvery = 0, againEvery = 0;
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
            good = ParsePair(value, '-', false, lateMin, lateMax) && lateMin <= lateMax && lateMax <= 60000;
        } else if (option == "--apart") {
            good = ParsePair(value, '-', true, apartMin, apartMax) && apartMin <= apartMax && apartMax <= 1000;
        } else if (option == "--hold") {
            good = ParsePair(value, '/', false, holdMs, holdEvery) && holdMs > 0 && holdMs < holdEvery &&
                   holdEvery <= 3600000;
        } else if (option == "--again") {
            good = ParseUnsigned(value, 10, againEvery) && againEvery > 0;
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
    // Milliseconds from low to high, in nanoseconds.
    const auto draw = [&random](unsigned long low, unsigned long high) {
        return static_cast<std::int64_t>(low + random() % (high - low + 1)) * 1000000;
    };
    std::deque<Held> held;
    std::int64_t lastDueNs = 0;
    unsigned long passed = 0, lost = 0, again = 0;
    // --hold: the holds start from the first chosen frame. --again: the frame of each
    // identifier passed on before the newest, and the one passed on once more.
    std::int64_t holdsFromNs = -1, nextAgainNs = -1;
    std::map<canid_t, can_frame> newest, before;
    std::deque<Held> resent;
    const auto passOn = [&](const can_frame& frame, std::int64_t now) {
        program->Write(frame);
        const canid_t id = frame.can_id & CAN_EFF_MASK;
        if (newest.count(id) != 0)
            before[id] = newest[id];
        newest[id] = frame;
        if (againEvery == 0 || before.count(id) == 0)
            return;
        if (nextAgainNs < 0)
            nextAgainNs = now + static_cast<std::int64_t>(againEvery) * 1000000;
        if (now < nextAgainNs)
            return;
        nextAgainNs += static_cast<std::int64_t>(againEvery) * 1000000;
        resent.push_back(Held{now + draw(1, 3), before[id]});
    };
    pollfd watched[3] = {{modules->Handle(), POLLIN, 0}, {program->Handle(), POLLIN, 0}, {signals, POLLIN, 0}};
    for (;;) {
        int timeoutMs = -1;
        for (const std::deque<Held>* waiting : {&held, &resent})
            if (!waiting->empty()) {
                const int dueMs =
                    static_cast<int>(std::max<std::int64_t>(0, (waiting->front().dueNs - NowNs() + 999999) / 1000000));
                timeoutMs = timeoutMs < 0 ? dueMs : std::min(timeoutMs, dueMs);
            }
        if (poll(watched, 3, timeoutMs) < 0 && errno != EINTR) {
            std::perror("poll");
            return 1;
        }
        if (watched[2].revents) {
            std::fprintf(stderr, "%s: %lu held frames passed on, %lu lost, %lu passed on again\n", argv[0], passed,
                         lost, again);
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
            const std::int64_t now = NowNs();
            std::int64_t due = now + draw(lateMin, lateMax);
            if (holdEvery > 0) {
                if (holdsFromNs < 0)
                    holdsFromNs = now;
                // The last <ms> of every <every>.
                const std::int64_t everyNs = static_cast<std::int64_t>(holdEvery) * 1000000;
                const std::int64_t into = (now - holdsFromNs) % everyNs;
                if (into >= everyNs - static_cast<std::int64_t>(holdMs) * 1000000)
                    due = std::max(due, now - into + everyNs);
            }
            // A fixed --apart draws nothing: the draws of the frames lost and late stay those of
            // a relay without the range.
            const std::int64_t apartNs = apartMin == apartMax ? static_cast<std::int64_t>(apartMin) * 1000000
                                                              : draw(apartMin, apartMax);
            const std::int64_t behind = held.empty() ? 0 : lastDueNs + apartNs;
            lastDueNs = std::max(behind, due);
            held.push_back(Held{lastDueNs, frame});
        }
        const std::int64_t now = NowNs();
        while (!held.empty() && held.front().dueNs <= now) {
            passOn(held.front().frame, now);
            held.pop_front();
            ++passed;
        }
        while (!resent.empty() && resent.front().dueNs <= now) {
            program->Write(resent.front().frame);
            resent.pop_front();
            ++again;
        }
    }
}
