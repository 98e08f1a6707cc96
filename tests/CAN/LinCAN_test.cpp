#include "CAN/CanBuses.h"
#include "CAN/Interfaces/SocketCanDevice.h"
#include "CAN/LinCAN.h"

#include "SimBusFixture.h"
#include "support/LogCapture.h"

#include <cstring>
#include <linux/can/error.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

namespace {

using cantest::RawFrame;
using kit::Interfaces::CAN::ICanDevice;
using kit::Interfaces::CAN::SimCanDevice;

class LinCANTest : public cantest::SimBusTest {};

bool Readable(int fd)
{
    pollfd watched{fd, POLLIN, 0};
    return poll(&watched, 1, 0) == 1 && (watched.revents & POLLIN);
}

timespec Monotonic()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

bool NotBefore(const timespec& a, const timespec& b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

TEST_F(LinCANTest, SendsEveryFrameWithEightBytesAndTheFormatByIdentifier)
{
    struct Case {
        std::uint32_t id;
        canid_t wire;
    } cases[] = {
        {0x000, 0x000},
        {0x7FF, 0x7FF},
        {0x800, 0x800 | CAN_EFF_FLAG},
        {0x1FFFFFFF, 0x1FFFFFFF | CAN_EFF_FLAG},
    };
    LinCAN bus("sim:can0");
    SimCanDevice peer("can0");
    for (const Case& c : cases) {
        // An NMT command fills two bytes; the other six go out as zeros.
        CanMessage frame;
        frame.m_Id = c.id;
        frame.m_Data[0] = 0x81;
        frame.m_Data[1] = 0x12;
        ASSERT_TRUE(bus.Send(frame));
        can_frame wire{};
        ASSERT_EQ(peer.Read(wire), ICanDevice::ReadResult::Frame);
        EXPECT_EQ(wire.can_id, c.wire) << std::hex << c.id;
        EXPECT_EQ(wire.can_dlc, 8);
        const unsigned char expected[8] = {0x81, 0x12, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(wire.data, expected, 8), 0);
    }
}

TEST_F(LinCANTest, ReceivesIdentifierWithoutFlagsItsLengthAndAllEightBytesAsDelivered)
{
    struct Case {
        can_frame wire;
        std::uint32_t id;
        unsigned length;
    } cases[] = {
        // A length of two still yields every byte the frame carried.
        {RawFrame(0x181, 2, {0x01, 0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}), 0x181, 2},
        {RawFrame(0x12345678 | CAN_EFF_FLAG, 8, {0x01, 0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}), 0x12345678, 8},
        {RawFrame(0x00000181 | CAN_EFF_FLAG, 8, {0x01, 0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}), 0x181, 8},
        {RawFrame(0x18F00503 | CAN_EFF_FLAG, 3, {0xFF, 0xFF, 0xFF}), 0x18F00503, 3},
        {RawFrame(0x700, 0), 0x700, 0},
        // A length past eight (as a CAN FD length code could give) is taken as eight.
        {RawFrame(0x181, 15, {1, 2, 3, 4, 5, 6, 7, 8}), 0x181, 8},
    };
    LinCAN bus("sim:can0");
    SimCanDevice peer("can0");
    for (const Case& c : cases) {
        ASSERT_TRUE(peer.Write(c.wire));
        CanMessage frame;
        ASSERT_TRUE(bus.Receive(frame));
        EXPECT_EQ(frame.m_Id, c.id);
        EXPECT_EQ(frame.m_Length, c.length) << std::hex << c.id;
        EXPECT_EQ(std::memcmp(frame.m_Data, c.wire.data, 8), 0);
    }
}

TEST_F(LinCANTest, ReceiveWithNothingWaitingFailsButStampsTheFrame)
{
    LinCAN bus("sim:can0");
    CanMessage frame;
    frame.m_Id = 0x555;
    frame.m_Data[3] = 9;
    const timespec before = Monotonic();
    EXPECT_FALSE(bus.Receive(frame));
    const timespec after = Monotonic();
    EXPECT_TRUE(NotBefore(frame.m_Timestamp, before));
    EXPECT_TRUE(NotBefore(after, frame.m_Timestamp));
    EXPECT_EQ(frame.m_Id, 0x555u);
    EXPECT_EQ(frame.m_Data[3], 9);
}

// The ports held at 0 (a stop is under way): a frame with the identifier of a port frame
// goes out only with every byte 0, whatever else is sent; other frames, and extended
// ones, go as before; the port frames given later replace the earlier ones. The hold
// has no way back, so a child process sends.
TEST_F(LinCANTest, PortsHeldAtZeroTakeZeroFramesOnlyAndEveryOtherFrameAsBefore)
{
    SimCanDevice peer("can0");
    struct Sent {
        canid_t id;
        unsigned char first;
        bool goes;
    };
    const Sent sends[] = {
        {0x20F, 0x65, true},                  // before the hold
        {0x20F, 0x65, false},                 // held
        {0x30F, 0x01, false},                 // held
        {0x20F, 0x00, true},                  // every port at 0
        {0x70F, 0x05, true},                  // no port frame
        {0x1020F | CAN_EFF_FLAG, 0x65, true}, // an extended identifier is no port frame
        {0x210, 0x65, false},                 // after the port frames moved
        {0x20F, 0x65, true},
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int failed = 0;
        {
            LinCAN bus("sim:can0");
            const can_frame portFrames[] = {RawFrame(0x20F, 8), RawFrame(0x30F, 8), RawFrame(0x1020F | CAN_EFF_FLAG, 8)};
            bus.SetPortFrames(portFrames, 3);
            for (std::size_t i = 0; i < std::size(sends); ++i) {
                if (i == 1)
                    LinCAN::HoldPortsAtZero();
                if (i == 6) {
                    const can_frame moved[] = {RawFrame(0x210, 8)};
                    bus.SetPortFrames(moved, 1);
                }
                CanMessage frame;
                frame.m_Id = sends[i].id & CAN_EFF_MASK;
                frame.m_Data[0] = sends[i].first;
                failed |= bus.Send(frame) != sends[i].goes ? 1 << i : 0;
            }
        }
        _exit(failed);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the sends whose result was not as expected, one bit each";
    std::vector<can_frame> received;
    for (can_frame frame{}; peer.Read(frame) == ICanDevice::ReadResult::Frame;)
        received.push_back(frame);
    std::vector<std::pair<canid_t, unsigned char>> expected;
    for (const Sent& sent : sends)
        if (sent.goes)
            expected.emplace_back(sent.id, sent.first);
    std::vector<std::pair<canid_t, unsigned char>> got;
    for (const can_frame& frame : received)
        got.emplace_back(frame.can_id, frame.data[0]);
    EXPECT_EQ(got, expected);
}

// Frames that waited while the program did something else keep the times they
// reached the bus: each is stamped as its sender wrote it, not when it is read.
TEST_F(LinCANTest, AFrameReadLateKeepsTheTimeItReachedTheBus)
{
    LinCAN bus("sim:can0");
    SimCanDevice peer("can0");
    const timespec first = Monotonic();
    ASSERT_TRUE(peer.Write(RawFrame(0x181, 8)));
    const timespec between = Monotonic();
    ASSERT_TRUE(peer.Write(RawFrame(0x182, 8)));
    const timespec written = Monotonic();
    CanMessage frame;
    ASSERT_TRUE(bus.Receive(frame));
    EXPECT_TRUE(NotBefore(frame.m_Timestamp, first));
    EXPECT_TRUE(NotBefore(between, frame.m_Timestamp));
    ASSERT_TRUE(bus.Receive(frame));
    EXPECT_TRUE(NotBefore(frame.m_Timestamp, between));
    EXPECT_TRUE(NotBefore(written, frame.m_Timestamp));
}

// Frames that found the program's receive queue full while it was held up are dropped
// by the bus; once the program has read what waited, one warning line says how many.
TEST_F(LinCANTest, FramesAFullReceiveQueueDroppedAreSaidInOneLine)
{
    coredata::test::LogCapture log;
    LinCAN bus("sim:can0");
    SimCanDevice peer("can0");
    const unsigned count = 5000;
    for (unsigned i = 0; i < count; ++i)
        ASSERT_TRUE(peer.Write(RawFrame(0x181, 8)));
    const auto dropped = static_cast<unsigned long long>(peer.DroppedFrames());
    ASSERT_GT(dropped, 0u);
    CanMessage frame;
    unsigned read = 0;
    while (bus.Receive(frame))
        ++read;
    // The peer's next frame tells the queue what it missed.
    ASSERT_TRUE(peer.Write(RawFrame(0x182, 8)));
    ASSERT_TRUE(bus.Receive(frame));
    EXPECT_EQ(frame.m_Id, 0x182u);
    EXPECT_FALSE(bus.Receive(frame));
    EXPECT_FALSE(bus.Receive(frame));
    EXPECT_EQ(read + dropped, count);
    std::vector<std::string> said;
    for (const std::string& text : log.Texts(LOG_WARNING))
        if (text.find("frames dropped on sim:can0") != std::string::npos)
            said.push_back(text);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("LinCAN: " + std::to_string(dropped) + " frames dropped on sim:can0", 0), 0u) << said[0];
}

// The kernel stamps a SocketCAN frame on the real-time clock; it is taken to the
// monotonic clock as long before now as it was received, never later than now.
TEST(SocketCanStamps, AReceiveTimeIsTakenToTheMonotonicClock)
{
    using kit::Interfaces::CAN::SocketCanDevice;
    const timespec realNow{1700000000, 500000000};
    const timespec monotonicNow{1000, 200000000};
    struct Case {
        timespec received;
        timespec expected;
    } cases[] = {
        {{1700000000, 500000000}, {1000, 200000000}}, // received now
        {{1700000000, 200000000}, {999, 900000000}},  // 300 ms ago
        {{1699999997, 0}, {996, 700000000}},          // 3.5 s ago
        {{1700000001, 0}, {1000, 200000000}},         // after now (the clock was set back): now
        {{1600000000, 0}, {0, 0}},                    // before the monotonic clock began
    };
    for (const Case& c : cases) {
        const timespec at = SocketCanDevice::OnMonotonicClock(c.received, realNow, monotonicNow);
        EXPECT_EQ(at.tv_sec, c.expected.tv_sec) << c.received.tv_sec << "." << c.received.tv_nsec;
        EXPECT_EQ(at.tv_nsec, c.expected.tv_nsec) << c.received.tv_sec << "." << c.received.tv_nsec;
    }
}

TEST_F(LinCANTest, ErrorFrameIsNotReadAsAFrameAndTheNextOneStillComes)
{
    coredata::test::LogCapture log;
    LinCAN bus("sim:can0");
    SimCanDevice peer("can0");
    ASSERT_TRUE(peer.Write(RawFrame(CAN_ERR_FLAG | CAN_ERR_BUSOFF, 8)));
    ASSERT_TRUE(peer.Write(RawFrame(0x281, 8, {7})));
    CanMessage frame;
    EXPECT_FALSE(bus.Receive(frame));
    EXPECT_EQ(log.Texts(LOG_WARNING).size(), 1u);
    ASSERT_TRUE(bus.Receive(frame));
    EXPECT_EQ(frame.m_Id, 0x281u);
    EXPECT_EQ(frame.m_Data[0], 7);
}

TEST_F(LinCANTest, HandleIsReadableExactlyWhileFramesWait)
{
    LinCAN bus("sim:can0");
    SimCanDevice peer("can0");
    EXPECT_FALSE(Readable(bus.Handle()));
    ASSERT_TRUE(peer.Write(RawFrame(0x181, 8)));
    ASSERT_TRUE(peer.Write(RawFrame(0x182, 8)));
    EXPECT_TRUE(Readable(bus.Handle()));
    CanMessage frame;
    EXPECT_TRUE(bus.Receive(frame));
    EXPECT_TRUE(Readable(bus.Handle()));
    EXPECT_TRUE(bus.Receive(frame));
    EXPECT_FALSE(Readable(bus.Handle()));
}

TEST_F(LinCANTest, ReadinessCallsOnReadyWhichStartsAsDoingNothing)
{
    LinCAN bus("sim:can0");
    ASSERT_TRUE(static_cast<bool>(bus.OnReady));
    bus.HandleNewMessage();
    int calls = 0;
    bus.OnReady = [&calls] { ++calls; };
    bus.HandleNewMessage();
    EXPECT_EQ(calls, 1);
}

TEST_F(LinCANTest, DevicesThatCannotBeOpenedThrowNamingTheDevice)
{
    // A symbolic link where the bus folder belongs is refused, like a folder of another user.
    const std::string elsewhere = m_Dir.File("elsewhere");
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), BusFolder("linked").c_str()), 0);

    for (const char* device : {"can0", "sim:", "sim:../up", "sim:a/b", "sim:.hidden", "sim:linked", "socketcan:", "socketcan:can0"}) {
        coredata::test::LogCapture log;
        try {
            LinCAN bus(device);
            ADD_FAILURE() << device << " opened";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("LinCAN: error opening ") + device);
        }
        // The reason goes to the log.
        EXPECT_EQ(log.Texts(LOG_ERR).size(), 1u) << device;
    }
    EXPECT_EQ(PeerCount("linked"), 0);
}

TEST_F(LinCANTest, TheProgramsBusesAreOneObjectEachAndRetryAfterAFailedOpen)
{
    unsetenv("COREDATA_CAN0");
    unsetenv("COREDATA_CAN1");
    CanBuses buses;
    // This machine has no SocketCAN interface can0.
    try {
        buses.Can0();
        FAIL() << "socketcan:can0 opened";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "LinCAN: error opening socketcan:can0");
    }

    setenv("COREDATA_CAN0", "sim:can0", 1);
    setenv("COREDATA_CAN1", "sim:can1", 1);
    std::shared_ptr<LinCAN> can0 = buses.Can0();
    ASSERT_TRUE(can0);
    EXPECT_EQ(buses.Can0(), can0);
    std::shared_ptr<LinCAN> can1 = buses.Can1();
    ASSERT_TRUE(can1);
    EXPECT_NE(can1, can0);
    EXPECT_EQ(buses.Can1(), can1);
    unsetenv("COREDATA_CAN0");
    unsetenv("COREDATA_CAN1");
}

} // namespace
