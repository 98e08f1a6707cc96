// The valves' guard for the ends the orderly way out cannot see, in one process on the
// simulated can0: a main loop that does not come back to its wait (the watchdog's look,
// its clock played by the test), a crash signal and a forced stop (in a child process,
// which the signal ends). A 10-port module drives ports 1 to 3 at 60 %; a peer on can0 keeps
// every port frame.
#include "TenPortOnSimCan.h"
#include "app/OutputsOffAtEnd.h"
#include "app/OutputsOffGuard.h"
#include "app/StopSignals.h"
#include "CAN/Interfaces/SimCanDevice.h"
#include "CAN/LinCAN.h"
#include "CoreData/DBus/MainLoop.h"
#include "CoreData/TimerFactory.h"
#include "modules/SystemModuleList.h"
#include "support/LocalTestFactory.h"
#include "support/NamedCase.h"
#include "support/Process.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <cstdlib>
#include <gtest/gtest.h>
#include <linux/can.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <poll.h>
#include <unistd.h>
#include <time.h>
#include <vector>

namespace outputs_off_guard_test {
namespace {

using coredata::test::CaseName;
using coredata::test::LocalTestFactory;
using coredata::test::NamedCase;
using kit::Interfaces::CAN::ICanDevice;
using kit::Interfaces::CAN::SimCanDevice;

const std::set<canid_t> PortMessages = {0x20F, 0x30F, 0x40F};
const std::int64_t Second = 1000000000;
const std::int64_t Millisecond = 1000000;

class OutputsOffGuardTest : public ::testing::Test, protected coredata::test::TenPortOnSimCan {
protected:
    // The port frames the peer received since the last call, in order.
    std::vector<can_frame> TakePortFrames()
    {
        std::vector<can_frame> frames;
        can_frame frame{};
        while (m_Peer->Read(frame) == ICanDevice::ReadResult::Frame)
            if (PortMessages.count(frame.can_id & CAN_EFF_MASK))
                frames.push_back(frame);
        return frames;
    }

    static bool AllZero(const can_frame& frame)
    {
        for (unsigned char byte : frame.data)
            if (byte != 0)
                return false;
        return true;
    }

    // Exactly one frame of each port message, every port at 0.
    static void ExpectOneZeroFrameEach(const std::vector<can_frame>& frames)
    {
        std::set<canid_t> ids;
        for (const can_frame& frame : frames) {
            EXPECT_TRUE(AllZero(frame)) << std::hex << frame.can_id;
            ids.insert(frame.can_id & CAN_EFF_MASK);
        }
        EXPECT_EQ(frames.size(), PortMessages.size());
        EXPECT_EQ(ids, PortMessages);
    }

    static bool PortsOneToFour(const can_frame& frame) { return (frame.can_id & CAN_EFF_MASK) == 0x20F; }

    // The 10-port's frame of ports 1 to 4 (its other frames carry 0 always) drove its
    // ports at least three times, then came with every port at 0; no frame after those
    // zeros drives a port. Returns where the zeros are (the end without them).
    static std::size_t ExpectNothingDrivenAfterTheFirstZeros(const std::vector<can_frame>& frames)
    {
        std::size_t zeros = 0;
        while (zeros < frames.size() && !(PortsOneToFour(frames[zeros]) && AllZero(frames[zeros])))
            ++zeros;
        EXPECT_LT(zeros, frames.size()) << "no zero frame";
        EXPECT_GE(std::count_if(frames.begin(), frames.begin() + zeros, PortsOneToFour), 3) << "driven before the stop";
        for (std::size_t i = zeros; i < frames.size(); ++i)
            EXPECT_TRUE(AllZero(frames[i])) << "frame " << i - zeros << " after the first zeros, 0x" << std::hex
                                            << frames[i].can_id;
        return zeros;
    }

    // The loop runs with the module driven (its heartbeat every 400 ms, so its node
    // mapping sends the ports it drives) and a timer every 50 ms that hands `pass` the
    // number of its pass, until something leaves the loop.
    void DriveInPasses(const std::function<void(int pass)>& pass)
    {
        auto beat = CoreData::TimerFactory::Make(400, true);
        beat->handler = [this](CoreData::ITimer&) { Beat(); };
        Beat();
        int passes = 0;
        auto tick = CoreData::TimerFactory::Make(50, true);
        tick->handler = [&](CoreData::ITimer&) { pass(++passes); };
        m_Loop.enter();
    }
};

// The watchdog's looks at a loop that waits, that is busy within the second, and at
// passes that stall: one set of zero frames per stalled pass, nothing else.
TEST_F(OutputsOffGuardTest, WatchdogWritesTheZeroFramesOncePerPassBusyForASecond)
{
    OutputsOffGuard guard(m_Modules, m_Bus);
    ASSERT_EQ(guard.PreparedFrames(), 3u);
    const std::int64_t t = 1000 * Second;

    // Waiting: never a stall, however long; the next look a second later.
    EXPECT_EQ(guard.Look(0, t), t + Second);
    EXPECT_EQ(guard.Look(0, t + 60 * Second), t + 61 * Second);
    // Busy for less than a second: the next look when the second is over.
    EXPECT_EQ(guard.Look(t, t + 999 * Millisecond), t + Second);
    EXPECT_TRUE(TakePortFrames().empty());
    EXPECT_EQ(guard.Stalls(), 0u);

    // The same pass busy for a second: the zero frames, once.
    EXPECT_EQ(guard.Look(t, t + Second), t + 2 * Second);
    ExpectOneZeroFrameEach(TakePortFrames());
    guard.Look(t, t + 5 * Second);
    EXPECT_TRUE(TakePortFrames().empty()) << "the frames go once per stalled pass";
    EXPECT_EQ(guard.Stalls(), 1u);

    // The loop ran again and another pass stalls: again once.
    guard.Look(0, t + 6 * Second);
    guard.Look(t + 7 * Second, t + 7 * Second + 500 * Millisecond);
    EXPECT_TRUE(TakePortFrames().empty());
    guard.Look(t + 7 * Second, t + 8 * Second + 200 * Millisecond);
    ExpectOneZeroFrameEach(TakePortFrames());
    EXPECT_EQ(guard.Stalls(), 2u);
}

// On the loop's own stamp: a pass whose handler is held for a second (the clock played
// forward from the pass's stamp) gets the zero frames while it is held; once the loop
// runs again, the node mapping sends the ports it drives as before, the watchdog
// writes nothing for the passes that follow (each its own stamp), and the stall is
// logged once.
TEST_F(OutputsOffGuardTest, ALoopThatRunsAgainDrivesTheValvesAgainAndLogsTheStall)
{
    OutputsOffGuard guard(m_Modules, m_Bus);
    auto beat = CoreData::TimerFactory::Make(400, true);
    beat->handler = [this](CoreData::ITimer&) { Beat(); };
    Beat();

    std::vector<can_frame> before, during, after;
    std::set<std::int64_t> stamps;
    int phase = 0;
    int passesAfter = 0;
    auto tick = CoreData::TimerFactory::Make(50, true);
    tick->handler = [&](CoreData::ITimer&) {
        const std::int64_t stamp = m_Loop.BusySince().load();
        ASSERT_NE(stamp, 0) << "a handler runs in a busy pass";
        stamps.insert(stamp);
        auto frames = TakePortFrames();
        if (phase == 0) {
            before.insert(before.end(), frames.begin(), frames.end());
            bool drove = false;
            for (const can_frame& frame : before)
                drove = drove || !AllZero(frame);
            if (!drove)
                return;
            // This pass is held: the watchdog looks a second after its stamp.
            guard.Look(m_Loop.BusySince().load(), stamp + Second);
            during = TakePortFrames();
            phase = 1;
            return;
        }
        after.insert(after.end(), frames.begin(), frames.end());
        // The passes that follow are within their second: the watchdog writes nothing.
        guard.Look(stamp, stamp + 900 * Millisecond);
        if (++passesAfter == 20)
            m_Loop.leave();
    };
    auto limit = CoreData::TimerFactory::Make(20000, false);
    limit->handler = [this](CoreData::ITimer&) {
        ADD_FAILURE() << "the loop did not end";
        m_Loop.leave();
    };
    m_Loop.enter();

    ExpectOneZeroFrameEach(during);
    EXPECT_EQ(guard.Stalls(), 1u);
    EXPECT_GE(stamps.size(), 21u) << "every pass stamps anew";
    // Driving again: after the stall every frame of ports 1-4 carries ports 1 to 3 at
    // 60 % (613 of 1023), and there are several (one each 300 ms).
    int driving = 0;
    for (const can_frame& frame : after)
        if ((frame.can_id & CAN_EFF_MASK) == 0x20F) {
            ++driving;
            for (int port = 0; port < 3; ++port)
                EXPECT_EQ(frame.data[2 * port] | (frame.data[2 * port + 1] << 8), 613) << "port " << port + 1;
        }
    EXPECT_GE(driving, 2) << after.size() << " frames after";
    int stallLines = 0;
    for (const auto& line : m_Log.Lines())
        stallLines += line.text.find("the main loop did not run for more than 1 s") != std::string::npos;
    EXPECT_EQ(stallLines, 1);
}

// The frames follow the module's node: a node id changed after the guard was made is
// in them once the guard is refreshed.
TEST_F(OutputsOffGuardTest, RefreshedFramesFollowTheNodeId)
{
    OutputsOffGuard guard(m_Modules, m_Bus);
    m_Mapping->SetNodeId(TenPortNode + 1);
    guard.Refresh();
    guard.Look(Second, 2 * Second);
    std::set<canid_t> ids;
    can_frame frame{};
    while (m_Peer->Read(frame) == ICanDevice::ReadResult::Frame)
        ids.insert(frame.can_id & CAN_EFF_MASK);
    EXPECT_EQ(ids, (std::set<canid_t>{0x210, 0x310, 0x410}));
}

// A device whose first urgent write the test holds after its first frame, as a slow bus
// or a scheduler would, and which keeps what each write sent.
class HeldDevice : public ICanDevice {
public:
    HeldDevice() { EXPECT_EQ(pipe(m_Handle), 0); }
    ~HeldDevice() override
    {
        close(m_Handle[0]);
        close(m_Handle[1]);
    }

    int Handle() const override { return m_Handle[0]; }
    bool Write(const can_frame&) override { return true; }
    ReadResult Read(can_frame&, timespec&) override { return ReadResult::Empty; }
    bool WriteUrgently(const can_frame* frames, std::size_t count) noexcept override
    {
        std::vector<can_frame> sent;
        for (std::size_t i = 0; i < count; ++i) {
            sent.push_back(frames[i]);
            if (i == 0 && !m_Held.exchange(true)) {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Holding = true;
                m_Changed.notify_all();
                m_Changed.wait(lock, [this] { return !m_Holding; });
            }
        }
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Writes.push_back(sent);
        return true;
    }

    // Waits until a write holds after its first frame, runs the work, lets the write go on.
    void WhileAWriteHolds(const std::function<void()>& work)
    {
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Changed.wait(lock, [this] { return m_Holding; });
        }
        work();
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Holding = false;
        m_Changed.notify_all();
    }
    std::vector<std::vector<can_frame>> Writes()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Writes;
    }

private:
    int m_Handle[2] = {-1, -1};
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Holding = false;
    std::atomic<bool> m_Held{false};
    std::vector<std::vector<can_frame>> m_Writes;
};

// Two refreshes while the watchdog writes (its thread played by the test, its write held
// after the first frame), the node moving each time: the write sends the one set it
// started, whole; the next write sends the last one prepared.
TEST_F(OutputsOffGuardTest, RefreshesDuringAWriteLeaveTheSetBeingSentWhole)
{
    auto device = std::make_unique<HeldDevice>();
    HeldDevice& held = *device;
    OutputsOffGuard guard(m_Modules, std::make_shared<LinCAN>("held", std::move(device)));
    std::thread watchdog([&guard] { guard.Look(Second, 2 * Second); });
    held.WhileAWriteHolds([&] {
        m_Mapping->SetNodeId(TenPortNode + 1);
        guard.Refresh();
        m_Mapping->SetNodeId(TenPortNode + 2);
        guard.Refresh();
    });
    watchdog.join();
    guard.Look(3 * Second, 4 * Second);

    const auto ids = [](const std::vector<can_frame>& frames) {
        std::vector<canid_t> all;
        for (const can_frame& frame : frames)
            all.push_back(frame.can_id);
        return all;
    };
    const auto writes = held.Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(ids(writes[0]), (std::vector<canid_t>{0x20F, 0x30F, 0x40F})) << "the set the write started with";
    EXPECT_EQ(ids(writes[1]), (std::vector<canid_t>{0x211, 0x311, 0x411})) << "the last set prepared";
    for (const auto& write : writes)
        for (const can_frame& frame : write)
            EXPECT_TRUE(AllZero(frame)) << std::hex << frame.can_id;
}

// The guard goes while a write of its frames is under way on another thread (the
// stop's last resort, held after its first frame): it waits for the write to end, so
// the frames stay valid to the last one, and the write sends the whole set.
TEST_F(OutputsOffGuardTest, AGuardThatGoesWaitsForAWriteOfItsFramesUnderWay)
{
    auto device = std::make_unique<HeldDevice>();
    HeldDevice& held = *device;
    // The bus outlives the guard, as the program's does.
    const auto bus = std::make_shared<LinCAN>("held", std::move(device));
    auto guard = std::make_unique<OutputsOffGuard>(m_Modules, bus);
    guard->TakeCrashSignals();
    std::atomic<int> order{0};
    int written = 0, gone = 0;
    std::thread lastResort([&] {
        OutputsOffGuard::WriteArmedFrames();
        written = ++order;
    });
    std::thread ending;
    held.WhileAWriteHolds([&] {
        ending = std::thread([&] {
            guard.reset();
            gone = ++order;
        });
        // A second in which a guard that did not wait would be gone.
        coredata::test::WaitUntil([&] { return order.load() != 0; }, std::chrono::seconds(1));
    });
    lastResort.join();
    ending.join();
    EXPECT_EQ(written, 1) << "the write ended first";
    EXPECT_EQ(gone, 2);
    const auto writes = held.Writes();
    ASSERT_EQ(writes.size(), 1u);
    ASSERT_EQ(writes[0].size(), 3u);
    for (const can_frame& frame : writes[0])
        EXPECT_TRUE(AllZero(frame)) << std::hex << frame.can_id;
}

// A stop forced while the main loop waits in a store call, the store answering just as
// the stop is forced (a child plays the program: its main thread waits on a pipe that
// the last resort answers, then sends the 10-port's port frame at 60 % again and again,
// as its node mapping would). The last resort lets the main thread send, then puts the
// ports to 0 and waits until the main thread has tried to send twice more: no port frame
// follows the zeros.
int StoreAnswer[2] = {-1, -1};
std::atomic<unsigned> SendsTried{0};

void WaitForSends(unsigned more) noexcept
{
    const unsigned from = SendsTried.load();
    const timespec pause{0, 1000000};
    for (int looks = 0; SendsTried.load() < from + more && looks < 5000; ++looks)
        nanosleep(&pause, nullptr);
}

void LastResortAsTheStoreAnswers() noexcept
{
    const char answer = 1;
    if (write(StoreAnswer[1], &answer, 1) != 1)
        _exit(5);
    WaitForSends(2);
    OutputsOffGuard::EndWithArmedFrames();
    WaitForSends(2);
}

TEST_F(OutputsOffGuardTest, AForcedStopSendsNoPortFrameAfterItsZeros)
{
    ASSERT_EQ(pipe(StoreAnswer), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            OutputsOffGuard guard(m_Modules, m_Bus);
            guard.TakeCrashSignals();
            StopSignals stop([](int) {}, &LastResortAsTheStoreAnswers);
            stop.StartIsOver();
            raise(SIGTERM);
            char answer = 0;
            if (read(StoreAnswer[0], &answer, 1) != 1)
                _exit(3);
            CanMessage driving;
            driving.m_Id = 0x20F;
            for (int port = 0; port < 3; ++port) {
                driving.m_Data[2 * port] = 613 & 0xFF;
                driving.m_Data[2 * port + 1] = 613 >> 8;
            }
            const timespec pause{0, 200000};
            for (;;) {
                m_Bus->Send(driving);
                ++SendsTried;
                nanosleep(&pause, nullptr);
            }
        } catch (...) {
        }
        _exit(4);
    }
    close(StoreAnswer[0]);
    close(StoreAnswer[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);

    const std::vector<can_frame> frames = TakePortFrames();
    std::size_t zeros = 0;
    while (zeros < frames.size() && !((frames[zeros].can_id & CAN_EFF_MASK) == 0x20F && AllZero(frames[zeros])))
        ++zeros;
    ASSERT_LT(zeros, frames.size()) << "no zero frame";
    EXPECT_GE(zeros, 2u) << "the main thread sent once the store answered";
    for (std::size_t i = zeros; i < frames.size(); ++i)
        EXPECT_TRUE(AllZero(frames[i])) << "frame " << i - zeros << " after the zeros, 0x" << std::hex << frames[i].can_id;
}

// A stop signal while a pass of the main loop is held up (a child plays the program):
// the watchdog puts the ports to 0 for the held pass; the pass goes on (the store
// answered before the stop was forced) and the loop runs on a while, its node mapping
// sending the ports it drives, as before its way out. From the signal on the bus sends
// the port frames with every port at 0 only (the work of the first stop signal, as the
// control program gives it): nothing drives a port after the zeros, and the way out's
// zeros go as ever.
TEST_F(OutputsOffGuardTest, AfterAStopSignalNoPortIsDrivenAgainOnceAtZero)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int failed = 0;
        try {
            OutputsOffGuard guard(m_Modules, m_Bus);
            StopSignals stop([](int) {}, nullptr, &LinCAN::HoldPortsAtZero);
            stop.StartIsOver();
            DriveInPasses([&](int passes) {
                // One second of driving, then the signal in a pass held up for a second.
                if (passes == 20) {
                    raise(SIGTERM);
                    const std::int64_t stamp = m_Loop.BusySince().load();
                    guard.Look(stamp, stamp + Second);
                    failed |= guard.Stalls() == 1 ? 0 : 1;
                }
                // 600 ms more of passes (the stop is forced 800 ms after the signal).
                if (passes == 32)
                    m_Loop.leave();
            });
            OutputsOffAtEnd wayOut(m_Modules, m_Bus);
            wayOut.Send();
            failed |= m_Log.Contains("Outputs off: 3 port frames sent with every port at 0") ? 0 : 2;
        } catch (...) {
            failed |= 4;
        }
        _exit(failed);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::vector<can_frame> frames = TakePortFrames();
    const std::size_t zeros = ExpectNothingDrivenAfterTheFirstZeros(frames);
    EXPECT_EQ(std::count_if(frames.begin() + zeros, frames.end(), PortsOneToFour), 2)
        << "the watchdog's zeros and the way out's";
}

class StopSignalTest : public OutputsOffGuardTest, public ::testing::WithParamInterface<NamedCase<int>> {};

// A stop signal while a pass of the main loop waits in a store call that does not come
// back until the test answers it (a child plays the program, with the zero frames armed
// as the control program arms them, no watchdog and no last resort): every port goes to
// 0 while the pass still waits, so from the signal's handler, and no port frame drives a
// port after that. The store answers once the zeros are on the bus; the loop then takes
// the stop.
TEST_P(StopSignalTest, PutsEveryPortAtZeroWhileTheLoopWaits)
{
    const int signal = GetParam().value;
    int waiting[2], answer[2];
    ASSERT_EQ(pipe(waiting), 0);
    ASSERT_EQ(pipe(answer), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(waiting[0]);
        close(answer[1]);
        try {
            OutputsOffGuard guard(m_Modules, m_Bus);
            guard.TakeCrashSignals();
            StopSignals stop([this](int) { m_Loop.leave(); }, nullptr, &OutputsOffGuard::StopWithArmedFrames);
            stop.StartIsOver();
            DriveInPasses([&](int passes) {
                // A second of driving, then the store call.
                if (passes != 20)
                    return;
                const char byte = 1;
                char got = 0;
                if (write(waiting[1], &byte, 1) != 1 || read(answer[0], &got, 1) != 0)
                    _exit(3);
            });
        } catch (...) {
            _exit(4);
        }
        _exit(0);
    }
    close(waiting[1]);
    close(answer[0]);
    pollfd waits = {waiting[0], POLLIN, 0};
    ASSERT_EQ(poll(&waits, 1, 30000), 1) << "the pass never waited";
    ASSERT_EQ(kill(child, signal), 0);
    std::vector<can_frame> frames;
    std::set<canid_t> zeroed;
    const bool zeros = coredata::test::WaitUntil(
        [&] {
            for (const can_frame& frame : TakePortFrames()) {
                frames.push_back(frame);
                if (AllZero(frame))
                    zeroed.insert(frame.can_id & CAN_EFF_MASK);
            }
            return zeroed == PortMessages;
        },
        std::chrono::seconds(10));
    // The answer: the end of the pipe.
    close(answer[1]);
    close(waiting[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(zeros) << "the ports were not put to 0 while the pass waited";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const auto after = TakePortFrames();
    frames.insert(frames.end(), after.begin(), after.end());
    ExpectNothingDrivenAfterTheFirstZeros(frames);
}

const NamedCase<int> StopSignalRows[] = {
    {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}, {"SIGQUIT", SIGQUIT}};

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::ValuesIn(StopSignalRows), CaseName());

// The device of the program's bus on can0, whose write of the first port frame that
// drives a port runs the stop's work first: the stop comes after the send has let the
// frame by the hold and before the frame is on the bus.
class StopDuringWrite : public ICanDevice {
public:
    explicit StopDuringWrite(std::function<void()> stop) : m_Stop(std::move(stop)) {}

    int Handle() const override { return m_Bus.Handle(); }
    bool Write(const can_frame& frame) override
    {
        bool drives = false;
        for (unsigned char byte : frame.data)
            drives = drives || byte != 0;
        if (drives && PortMessages.count(frame.can_id) && !std::exchange(m_Stopped, true))
            m_Stop();
        return m_Bus.Write(frame);
    }
    ReadResult Read(can_frame& frame, timespec& reached) override { return m_Bus.Read(frame, reached); }
    bool WriteUrgently(const can_frame* frames, std::size_t count) noexcept override
    {
        return m_Bus.WriteUrgently(frames, count);
    }

private:
    SimCanDevice m_Bus{"can0"};
    std::function<void()> m_Stop;
    bool m_Stopped = false;
};

// The stop while a port frame that drives is on its way (a child plays the program): the
// signal's handler on the sending thread, or the stop's work on another thread. The
// ports' last command is 0 either way; from the handler on the sending thread the zeros
// follow the frame, so that nothing drives a port after them. The next frame that drives
// stays off the bus.
struct StopDuringASend {
    bool onTheSendingThread;
};

class StopDuringASendTest : public OutputsOffGuardTest,
                            public ::testing::WithParamInterface<NamedCase<StopDuringASend>> {};

TEST_P(StopDuringASendTest, LeavesEveryPortAtZero)
{
    const bool sameThread = GetParam().value.onTheSendingThread;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            const auto stop = [sameThread] {
                if (sameThread)
                    raise(SIGTERM);
                else
                    std::thread(&OutputsOffGuard::StopWithArmedFrames).join();
            };
            const auto bus = std::make_shared<LinCAN>("stopping", std::make_unique<StopDuringWrite>(stop));
            OutputsOffGuard guard(m_Modules, bus);
            guard.TakeCrashSignals();
            StopSignals signals([](int) {}, nullptr, &OutputsOffGuard::StopWithArmedFrames);
            signals.StartIsOver();
            CanMessage driving;
            driving.m_Id = 0x20F;
            driving.m_Data[0] = 613 & 0xFF;
            driving.m_Data[1] = 613 >> 8;
            const bool first = bus->Send(driving);
            const bool next = bus->Send(driving);
            _exit(first && !next ? 0 : 3);
        } catch (...) {
        }
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::vector<can_frame> frames = TakePortFrames();
    std::map<canid_t, can_frame> last;
    for (const can_frame& frame : frames)
        last[frame.can_id & CAN_EFF_MASK] = frame;
    ASSERT_EQ(last.size(), PortMessages.size());
    for (const auto& [id, frame] : last)
        EXPECT_TRUE(AllZero(frame)) << std::hex << "the last command of 0x" << id;
    const auto driving = std::find_if(frames.begin(), frames.end(), [](const can_frame& f) { return !AllZero(f); });
    ASSERT_NE(driving, frames.end()) << "the frame on its way";
    EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [](const can_frame& f) { return !AllZero(f); }), 1);
    if (sameThread) {
        EXPECT_EQ(driving - frames.begin(), 0) << "zeros before the frame on its way";
    }
}

const NamedCase<StopDuringASend> StopsDuringASend[] = {{"SignalOnTheSendingThread", {true}},
                                                       {"StopOnAnotherThread", {false}}};

INSTANTIATE_TEST_SUITE_P(Stops, StopDuringASendTest, ::testing::ValuesIn(StopsDuringASend), CaseName());

class CrashSignalTest : public OutputsOffGuardTest, public ::testing::WithParamInterface<NamedCase<int>> {};

// A crash signal: the zero frames of every port message, then the end the signal makes
// by default (a child process plays the control program).
TEST_P(CrashSignalTest, WritesTheZeroFramesAndEndsAsTheSignalWould)
{
    const int signal = GetParam().value;
    OutputsOffGuard guard(m_Modules, m_Bus);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            guard.TakeCrashSignals();
        } catch (...) {
            _exit(3);
        }
        raise(signal);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal);
    ExpectOneZeroFrameEach(TakePortFrames());
}

const NamedCase<int> CrashSignals[] = {
    {"SIGSEGV", SIGSEGV}, {"SIGBUS", SIGBUS}, {"SIGFPE", SIGFPE}, {"SIGILL", SIGILL}, {"SIGABRT", SIGABRT}};

INSTANTIATE_TEST_SUITE_P(Signals, CrashSignalTest, ::testing::ValuesIn(CrashSignals), CaseName());

} // namespace
} // namespace outputs_off_guard_test
