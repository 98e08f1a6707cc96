/*
 * Checks the simulated bus with several SimCanDevice peers in one process. Frames one peer writes
 * are read back from the others with Drain, filtered by identifier with Numbers and compared with
 * Sequence, so both delivery and order are checked. The tests cover bus names, listen-only peers,
 * peers joining and leaving, a stalled peer's drop counts and a FIFO left with no reader.
 */
#include "SimBusFixture.h"

#include "support/Process.h"

#include <csignal>
#include <filesystem>
#include <string>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

using cantest::NumberOf;
using cantest::Numbered;
using cantest::RawFrame;
using kit::Interfaces::CAN::ICanDevice;
using kit::Interfaces::CAN::SimCanDevice;

// Only the fixture's fresh folder and main loop.
class SimBusPeersTest : public cantest::SimBusTest {};

// Every frame waiting for the peer, oldest first.
std::vector<can_frame> Drain(SimCanDevice& peer)
{
    std::vector<can_frame> frames;
    can_frame frame;
    while (peer.Read(frame) == ICanDevice::ReadResult::Frame)
        frames.push_back(frame);
    return frames;
}

// Keeps the order in which the frames arrived.
std::vector<unsigned> Numbers(const std::vector<can_frame>& frames, canid_t id)
{
    std::vector<unsigned> numbers;
    for (const can_frame& frame : frames) {
        if (frame.can_id == id)
            numbers.push_back(NumberOf(frame));
    }
    return numbers;
}

std::vector<unsigned> Sequence(unsigned count)
{
    std::vector<unsigned> numbers(count);
    for (unsigned i = 0; i < count; ++i)
        numbers[i] = i;
    return numbers;
}

TEST_F(SimBusPeersTest, EveryOtherPeerGetsEachFrameInOrderAndTheSenderNone)
{
    // a sends 300 frames on 0x181, and b on every third turn one on 0x182, numbered 0 to 99.
    SimCanDevice a("can0"), b("can0"), c("can0");
    for (unsigned i = 0; i < 300; ++i) {
        ASSERT_TRUE(a.Write(Numbered(i, 0x181)));
        if (i % 3 == 0) {
            ASSERT_TRUE(b.Write(Numbered(i / 3, 0x182)));
        }
    }
    const auto atA = Drain(a), atB = Drain(b), atC = Drain(c);
    EXPECT_EQ(Numbers(atC, 0x181), Sequence(300));
    EXPECT_EQ(Numbers(atC, 0x182), Sequence(100));
    EXPECT_EQ(Numbers(atB, 0x181), Sequence(300));
    EXPECT_EQ(Numbers(atB, 0x182), std::vector<unsigned>{});
    EXPECT_EQ(Numbers(atA, 0x182), Sequence(100));
    EXPECT_EQ(Numbers(atA, 0x181), std::vector<unsigned>{});
    // Neither sender had a frame refused by a full queue.
    EXPECT_EQ(a.DroppedFrames() + b.DroppedFrames(), 0u);
}

TEST_F(SimBusPeersTest, BusesOfOtherNamesHearNothing)
{
    SimCanDevice can0("can0"), other("can1"), listener("can0");
    ASSERT_TRUE(can0.Write(Numbered(1)));
    EXPECT_EQ(Drain(other).size(), 0u);
    EXPECT_EQ(Drain(listener).size(), 1u);
}

// A peer that only listens (a bus monitor) gets every frame, urgent ones too, sends
// none, and says what it is in the name of its queue, which a starter of a demo reads.
TEST_F(SimBusPeersTest, APeerThatOnlyListensHearsEveryFrameSendsNoneAndSaysSoInItsName)
{
    SimCanDevice sender("can0");
    SimCanDevice listener("can0", ICanDevice::Role::ListenOnly);
    SimCanDevice other("can0");
    ASSERT_TRUE(sender.Write(Numbered(1)));
    const can_frame urgent = Numbered(2);
    ASSERT_TRUE(sender.WriteUrgently(&urgent, 1));
    EXPECT_EQ(Numbers(Drain(listener), 0x181), (std::vector<unsigned>{1, 2}));
    // A listen-only peer's writes, urgent or not, return false.
    EXPECT_FALSE(listener.Write(Numbered(3)));
    EXPECT_FALSE(listener.WriteUrgently(&urgent, 1));
    EXPECT_EQ(Drain(other).size(), 2u) << "only the sender's two";
    EXPECT_EQ(Drain(sender).size(), 0u);
    std::vector<std::string> listening;
    // Exactly one FIFO in the bus folder has the ".listening" extension.
    for (const auto& entry : std::filesystem::directory_iterator(BusFolder("can0")))
        if (entry.path().extension() == ".listening")
            listening.push_back(entry.path().filename());
    EXPECT_EQ(listening.size(), 1u);
}

TEST_F(SimBusPeersTest, PeersJoiningAndLeavingBetweenFramesAreFollowed)
{
    SimCanDevice sender("can0");
    auto early = std::make_unique<SimCanDevice>("can0");
    ASSERT_TRUE(sender.Write(Numbered(0)));
    EXPECT_EQ(Numbers(Drain(*early), 0x181), std::vector<unsigned>{0});

    // A peer that joins after the sender's first frame hears the next one.
    SimCanDevice late("can0");
    // early leaves before the second frame; the count of 2 is the sender and late.
    early.reset();
    ASSERT_TRUE(sender.Write(Numbered(1)));
    EXPECT_EQ(Numbers(Drain(late), 0x181), std::vector<unsigned>{1});
    EXPECT_EQ(sender.DroppedFrames(), 0u);
    EXPECT_EQ(PeerCount("can0"), 2);
}

TEST_F(SimBusPeersTest, AStalledPeerMissesFramesWithoutHoldingUpTheOthers)
{
    SimCanDevice sender("can0"), stalled("can0"), reader("can0");
    const unsigned count = 10000;
    std::vector<can_frame> read;
    for (unsigned i = 0; i < count; ++i) {
        // reader drains after every write; stalled never reads until the end.
        ASSERT_TRUE(sender.Write(Numbered(i)));
        for (const can_frame& frame : Drain(reader))
            read.push_back(frame);
    }
    // The reader kept up, so it got all 10000 in order.
    EXPECT_EQ(Numbers(read, 0x181), Sequence(count));

    // The stalled peer's queue kept the oldest frames; every later one is counted as missed.
    const auto kept = Numbers(Drain(stalled), 0x181);
    ASSERT_GT(kept.size(), 0u);
    ASSERT_LT(kept.size(), count);
    // The kept frames are 0 to kept-1: a full queue refuses newer frames instead of dropping old
    // ones.
    EXPECT_EQ(kept, Sequence(static_cast<unsigned>(kept.size())));
    EXPECT_EQ(sender.DroppedFrames(), count - kept.size());

    // Once read, the queue takes frames again; the first of the sender's tells it what
    // it missed.
    EXPECT_EQ(stalled.ReceiveDrops(), 0u);
    ASSERT_TRUE(sender.Write(Numbered(count)));
    EXPECT_EQ(Numbers(Drain(stalled), 0x181), std::vector<unsigned>{count});
    // The missed count equals the sender's DroppedFrames.
    EXPECT_EQ(stalled.ReceiveDrops(), count - kept.size());
    // A peer that kept up has nothing to learn.
    EXPECT_EQ(reader.ReceiveDrops(), 0u);
}

TEST_F(SimBusPeersTest, FifoLeftBehindWithoutReaderIsRemovedAndNotCounted)
{
    SimCanDevice sender("can0"), reader("can0");
    const std::string left = BusFolder("can0") + "/999999-0";
    // A FIFO with a peer-like name but no process reading it.
    ASSERT_EQ(mkfifo(left.c_str(), 0600), 0);
    ASSERT_TRUE(sender.Write(Numbered(5)));
    // The write removes it and counts no dropped frame.
    EXPECT_FALSE(coredata::test::FileExists(left));
    EXPECT_EQ(sender.DroppedFrames(), 0u);
    EXPECT_EQ(Numbers(Drain(reader), 0x181), std::vector<unsigned>{5});
}

} // namespace
