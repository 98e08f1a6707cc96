/*
 * Exercises the CANopen heartbeat pieces against a virtual clock: the Heartbeat tracker is driven
 * by explicit ticks, and the producer, watcher and unknown-node handler are driven by timers. The
 * test also covers the network's node reset. WithTimer gives a mapping a TimerFactory timer and
 * records each frame it transmits along with the virtual time, so advancing m_Clock is what fires
 * ticks and fills m_Sent. All times are milliseconds of that clock, and log expectations read the
 * m_Log of the ItemTest base.
 */
#include "CAN/CANOpen/CANOpenHeartbeatProducer.h"
#include "CAN/CANOpen/CANOpenNetwork.h"
#include "CAN/CANOpen/Heartbeat.h"
#include "CAN/CANOpen/HeartbeatWatcher.h"
#include "CAN/CANOpen/UnknownHeartbeatHandler.h"
#include "CAN/MappingTestSupport.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"
#include "CoreData/WriteCachedDatum.h"
#include "support/VirtualClock.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using cantest::Frame;
using cantest::Hex;
using coredata::test::VirtualClock;

// The frames a mapping emits, with the virtual time of each.
struct Sent {
    // Virtual milliseconds read from m_Clock at the moment the transmit signal fired, not when the
    // test later checks the frame.
    std::int64_t at;
    CanMessage frame;
};

class HeartbeatTest : public cantest::ItemTest {
protected:
    template <typename Mapping>
    std::shared_ptr<Mapping> WithTimer(std::shared_ptr<Mapping> mapping, int interval, bool repeat)
    {
        mapping->SetTimer(CoreData::TimerFactory::Make(interval, repeat));
        // The slot returns true, so every send counts as accepted by the bus.
        mapping->m_Transmit.connect([this](const CanMessage& frame) {
            m_Sent.push_back({m_Clock.NowMilliseconds(), frame});
            return true;
        });
        return mapping;
    }

    // Returns every LOG_NOTICE line exactly equal to the given text, so the size of the result is
    // how many times that line was logged.
    std::vector<std::string> Timeouts(const std::string& line) const
    {
        std::vector<std::string> found;
        for (const auto& text : m_Log.Texts(LOG_NOTICE))
            if (text == line)
                found.push_back(text);
        return found;
    }

    VirtualClock m_Clock;
    std::vector<Sent> m_Sent;
};

TEST_F(HeartbeatTest, TrackerReportsAbsenceFromTheTimeOutOnAtEveryTickUntilHeard)
{
    std::vector<std::pair<unsigned, bool>> calls;
    Heartbeat heartbeat(7, 1500, [&](unsigned char node, bool present) { calls.emplace_back(node, present); });

    // Fourteen ticks of 100 ms total 1400 ms, still short of the 1500 ms time-out.
    for (int tick = 1; tick <= 14; ++tick)
        heartbeat.Tick(100);
    EXPECT_TRUE(calls.empty());
    // The fifteenth tick reaches 1500 ms and reports node 7 absent.
    heartbeat.Tick(100);
    ASSERT_EQ(calls, (std::vector<std::pair<unsigned, bool>>{{7, false}}));
    heartbeat.Tick(100);
    heartbeat.Tick(100);
    // Absence is reported again on each later tick, so one report plus two more gives three.
    EXPECT_EQ(calls.size(), 3u);

    calls.clear();
    // A heartbeat from a node other than the tracked one is ignored.
    heartbeat.Received(8);
    EXPECT_TRUE(calls.empty());
    // Hearing node 7 reports it present and re-arms the full 1500 ms.
    heartbeat.Received(7);
    ASSERT_EQ(calls, (std::vector<std::pair<unsigned, bool>>{{7, true}}));
    calls.clear();
    for (int tick = 1; tick <= 14; ++tick)
        heartbeat.Tick(100);
    EXPECT_TRUE(calls.empty()) << "re-armed for the full time-out";
    heartbeat.Tick(100);
    EXPECT_EQ(calls.size(), 1u);

    // Restart re-arms without a report; a new node id takes over.
    calls.clear();
    heartbeat.SetNodeId(9);
    heartbeat.Restart();
    // After SetNodeId(9), node 7 no longer counts as heard.
    heartbeat.Received(7);
    EXPECT_TRUE(calls.empty());
    // One tick of 1500 ms is enough to reach the time-out in a single step.
    heartbeat.Tick(1500);
    EXPECT_EQ(calls, (std::vector<std::pair<unsigned, bool>>{{9, false}}));
}

TEST_F(HeartbeatTest, TrackerWithoutCallbackFailsAtItsFirstReport)
{
    Heartbeat heartbeat(7, 200, nullptr);
    // The first tick reaches only 100 of the 200 ms, so no report is due and nothing is called.
    heartbeat.Tick(100);
    // The second tick reaches 200 ms, and calling the empty callback throws; hearing node 7 also
    // reports, so it throws too.
    EXPECT_THROW(heartbeat.Tick(100), std::bad_function_call);
    EXPECT_THROW(heartbeat.Received(7), std::bad_function_call);
}

TEST_F(HeartbeatTest, ProducerSendsOperationalEveryTickAndFollowsItsEnableItem)
{
    // A repeating 500 ms timer; over 1600 ms it fires at 500, 1000 and 1500, giving three frames
    // on 0x700 + 3 that carry state byte 05.
    auto node3 = WithTimer(std::make_shared<CANOpenHeartbeatProducer>(3), 500, true);
    m_Clock.Advance(1600);
    ASSERT_EQ(m_Sent.size(), 3u);
    for (std::size_t i = 0; i < m_Sent.size(); ++i) {
        EXPECT_EQ(m_Sent[i].at, 500 * static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(m_Sent[i].frame.m_Id, 0x703u);
        EXPECT_EQ(Hex(m_Sent[i].frame), "05 00 00 00 00 00 00 00");
    }
    // Once the producer is dropped, it sends nothing more, which the empty check after node 4's
    // first 2000 ms confirms.
    node3.reset();
    m_Sent.clear();

    auto selfTest = Item<bool>("SelfTest_Enabled", false);
    auto node4 = WithTimer(std::make_shared<CANOpenHeartbeatProducer>(4), 500, true);
    // The item is declared false above, so the producer starts disabled.
    node4->SetEnableItem(Item<bool>("SelfTest_Enabled"));
    m_Clock.Advance(2000);
    EXPECT_TRUE(m_Sent.empty()) << "off while the self-test is off";

    selfTest->Write(true);
    // The first frame comes a full interval after enabling, at on + 500, and the second at on +
    // 1000.
    const auto on = m_Clock.NowMilliseconds();
    m_Clock.Advance(1200);
    ASSERT_EQ(m_Sent.size(), 2u);
    EXPECT_EQ(m_Sent[0].frame.m_Id, 0x704u);
    EXPECT_EQ(m_Sent[0].at, on + 500);

    // Disabling leaves no trailing frame, even over 5000 ms.
    selfTest->Write(false);
    m_Clock.Advance(5000);
    EXPECT_EQ(m_Sent.size(), 2u) << "stopped at once";
}

TEST_F(HeartbeatTest, WatcherReportsPresenceAndOneTimeOutAPeriodAfterTheLastHeartbeat)
{
    auto presence = CoreData::WriteCachedDatum<bool>::Declare("J1939toExtCAN", false);
    // A one-shot 1000 ms timer; the watcher writes presence into the J1939toExtCAN datum, which
    // the test reads back through an item.
    auto watcher = WithTimer(std::make_shared<HeartbeatWatcher>(4, presence), 1000, false);
    auto item = Item<bool>("J1939toExtCAN");
    const std::string timeout = "HeartbeatWatcher (Node: 4) - TIMEOUT";

    // The first period passes without a heartbeat.
    m_Clock.Advance(1000);
    EXPECT_EQ(Timeouts(timeout).size(), 1u);
    m_Log.Clear();

    // Six rounds of heartbeats 500 ms apart, at 1000 through 3500, each well inside the 1000 ms
    // period; the frame from node 3 (0x703) must not affect node 4.
    for (int beat = 0; beat < 6; ++beat) {
        watcher->HandleMessage(Frame(0x704, {0x05}));
        watcher->HandleMessage(Frame(0x703, {0x05})); // another node
        EXPECT_TRUE(item->Read());
        m_Clock.Advance(500);
    }
    EXPECT_TRUE(Timeouts(timeout).empty());
    EXPECT_TRUE(item->Read());

    // Last heartbeat at 3500: false at 4500, one line, then nothing until heard again.
    m_Clock.Advance(499);
    EXPECT_TRUE(item->Read());
    m_Clock.Advance(1);
    EXPECT_FALSE(item->Read());
    // A further 10000 ms of silence logs no more lines, because the time-out is logged once per
    // loss rather than once per period.
    m_Clock.Advance(10000);
    EXPECT_EQ(Timeouts(timeout).size(), 1u);

    // A heartbeat frame with no data bytes still counts as heard.
    watcher->HandleMessage(Frame(0x704));
    EXPECT_TRUE(item->Read());
    // 1000 ms of silence after that heartbeat gives the second time-out line.
    m_Clock.Advance(1000);
    EXPECT_FALSE(item->Read());
    EXPECT_EQ(Timeouts(timeout).size(), 2u);
}

TEST_F(HeartbeatTest, WatcherFedEvery300MillisecondsNeverTimesOutOver5Seconds)
{
    auto presence = CoreData::WriteCachedDatum<bool>::Declare("J1939toExtCAN", false);
    auto watcher = WithTimer(std::make_shared<HeartbeatWatcher>(4, presence), 1000, false);
    std::vector<bool> written;
    auto item = Item<bool>("J1939toExtCAN");
    item->changed = [&](CoreData::Datum<bool>&, const bool& value) { written.push_back(value); };

    // Beats come at 0, 300 and so on up to 4800, and the clock ends at 5100, so no gap ever
    // reaches 1000 ms.
    for (int elapsed = 0; elapsed < 5000; elapsed += 300) {
        watcher->HandleMessage(Frame(0x704, {0x05}));
        m_Clock.Advance(300);
    }
    EXPECT_TRUE(Timeouts("HeartbeatWatcher (Node: 4) - TIMEOUT").empty());
    // The changed hook records a single true over the whole run.
    EXPECT_EQ(written, std::vector<bool>{true}) << "never flips to false";
}

TEST_F(HeartbeatTest, UnknownNodeIsResetOncePerPeriodAndListedOrExemptNodesNever)
{
    auto devices = Item<CoreData::RegisteredDeviceList>("Devices");
    auto defaults = CoreData::LocalFactory::GetDatum<CoreData::RegisteredDeviceList>("DefaultDevices", false);
    // A repeating 5000 ms timer opens each period, and within a period any unknown node is reset
    // at most once.
    auto handler = WithTimer(std::make_shared<UnknownHeartbeatHandler>(), 5000, true);
    handler->AddDeviceList(devices);
    handler->AddDeviceList(defaults);

    CoreData::RegisteredDevice hub;
    hub.PartNumber = 3324476;
    hub.NodeID = 6;
    devices->Write(CoreData::RegisteredDeviceList{hub});
    CoreData::RegisteredDevice parked;
    parked.PartNumber = 1; // any part number counts
    parked.NodeID = 40;
    defaults->Write(CoreData::RegisteredDeviceList{parked});

    // These ids should cause no reset: node 6 is listed in Devices, node 40 in DefaultDevices, and
    // 0x712 (node 18) has no list entry; node 0 at 0x700 is excluded, and 0x785, 0x605 and 0x780
    // fall outside 0x701 to 0x77F.
    const std::vector<std::uint32_t> ignored = {0x706, 0x728, 0x712, 0x785, 0x700, 0x705 - 0x100, 0x77F + 1};
    for (auto id : ignored)
        handler->HandleMessage(Frame(id, {0x05}));
    EXPECT_TRUE(m_Sent.empty());

    // Node 5 is unknown, so its first heartbeat sends a reset on id 0 with command byte 81
    // followed by the node id.
    handler->HandleMessage(Frame(0x705, {0x05}));
    ASSERT_EQ(m_Sent.size(), 1u);
    EXPECT_EQ(m_Sent[0].frame.m_Id, 0u);
    EXPECT_EQ(Hex(m_Sent[0].frame), "81 05 00 00 00 00 00 00");

    // Within the period: nothing more, however often it beats.
    for (int i = 0; i < 9; ++i) {
        m_Clock.Advance(500);
        handler->HandleMessage(Frame(0x705, {0x7F}));
    }
    // Nine steps of 500 ms plus 499 bring the clock to 4999 ms, one short of the period tick.
    m_Clock.Advance(499);
    handler->HandleMessage(Frame(0x705, {0x7F}));
    EXPECT_EQ(m_Sent.size(), 1u);

    // After the tick at 5000 ms the next heartbeat resets it again; node 127 is a node too.
    m_Clock.Advance(1);
    handler->HandleMessage(Frame(0x705, {0x7F}));
    handler->HandleMessage(Frame(0x77F, {0x7F}));
    ASSERT_EQ(m_Sent.size(), 3u);
    EXPECT_EQ(Hex(m_Sent[1].frame), "81 05 00 00 00 00 00 00");
    EXPECT_EQ(Hex(m_Sent[2].frame), "81 7F 00 00 00 00 00 00");

    // Once a list knows it, it is left alone.
    hub.NodeID = 5;
    devices->Write(CoreData::RegisteredDeviceList{hub});
    m_Clock.Advance(5000);
    handler->HandleMessage(Frame(0x705));
    EXPECT_EQ(m_Sent.size(), 3u);
}

TEST_F(HeartbeatTest, NetworkResetsOnlyRealNodeIds)
{
    // A bus stub that records every frame sent and never receives one.
    struct RecordingBus : ICANBus {
        bool Send(const CanMessage& frame) override
        {
            sent.push_back(frame);
            return true;
        }
        bool Receive(CanMessage&) override { return false; }
        std::vector<CanMessage> sent;
    };
    auto bus = std::make_shared<RecordingBus>();
    CANOpenNetwork network(bus);
    for (unsigned node : {1u, 18u, 127u})
        network.ResetNode(node);
    // Node 0 and ids above 127 are refused outright; 0x105 and 256 would become 5 and 0 if cut to
    // one byte, yet no frame goes out for them.
    for (unsigned node : {0u, 128u, 0x105u, 256u})
        network.ResetNode(node);
    ASSERT_EQ(bus->sent.size(), 3u);
    EXPECT_EQ(bus->sent[0].m_Id, 0u);
    EXPECT_EQ(Hex(bus->sent[0]), "81 01 00 00 00 00 00 00");
    EXPECT_EQ(Hex(bus->sent[1]), "81 12 00 00 00 00 00 00");
    EXPECT_EQ(Hex(bus->sent[2]), "81 7F 00 00 00 00 00 00");
    // Each of the four refused ids logs one error.
    EXPECT_EQ(m_Log.Texts(LOG_ERR).size(), 4u);
}

} // namespace
