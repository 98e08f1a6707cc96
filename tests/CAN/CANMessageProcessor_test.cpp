/*
 * Tests CANMessageProcessor, first on a dummy bus and then on the simulated CAN bus driven by the
 * main loop. RecordingMapping adds one journal entry for each frame offered to it, so tests can
 * compare the order in which frames reached mappings. The Processor fixture queues incoming frames
 * on the dummy bus and drains the frames sent to it. ProcessorOnBus uses a real LinCAN bus
 * together with a simulated peer device, so frames pass through the main loop's watch.
 */
#include "CAN/CANMessageProcessor.h"
#include "CAN/Interfaces/DummyICANBus.h"
#include "CAN/LinCAN.h"
#include "CoreData/DBus/MainLoop.h"
#include "CoreData/TimerFactory.h"

#include "MappingTestSupport.h"
#include "SimBusFixture.h"
#include "support/VirtualClock.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using cantest::Frame;
using cantest::Hex;
using kit::Interfaces::CAN::DummyICANBus;

// Writes "f<frame id>m<name>" for every frame offered, and counts its ticks.
class RecordingMapping : public MessageMapping {
public:
    // The journal is a reference to the fixture's vector, so every mapping in a test writes into
    // one shared list.
    RecordingMapping(std::string name, std::vector<std::string>& journal) : name(std::move(name)), journal(journal) {}

    void HandleMessage(const CanMessage& frame) override
    {
        // The id is written in decimal: frame 0x181 in mapping "1" gives "f385m1".
        journal.push_back("f" + std::to_string(frame.m_Id) + "m" + name);
        if (onFrame)
            onFrame(frame);
    }

    // Counts each call, so a test can check which mapping a timer reached.
    void TimeOut() override { ++ticks; }

    std::string name;
    std::vector<std::string>& journal;
    std::function<void(const CanMessage&)> onFrame;
    int ticks = 0;
};

// Keeps the base's operations.
class PlainMapping : public MessageMapping {
public:
    // Overrides only HandleMessage, so every other call reaches the base operations.
    void HandleMessage(const CanMessage&) override {}
};

class Processor : public cantest::ItemTest {
protected:
    std::shared_ptr<RecordingMapping> Mapping(const std::string& name)
    {
        return std::make_shared<RecordingMapping>(name, m_Journal);
    }

    void Queue(std::initializer_list<std::uint32_t> ids)
    {
        // Each frame carries one data byte, the low byte of its id; for example, 0x182 carries
        // 0x82.
        for (std::uint32_t id : ids)
            m_Bus->m_FramesToReceive.push(Frame(id, {id & 0xFF}));
    }

    std::vector<CanMessage> Sent()
    {
        std::vector<CanMessage> frames;
        // Sent empties the queue, so each call returns only the frames sent since the previous
        // call.
        for (; !m_Bus->m_SentFrames.empty(); m_Bus->m_SentFrames.pop())
            frames.push_back(m_Bus->m_SentFrames.front());
        return frames;
    }

    std::shared_ptr<DummyICANBus> m_Bus = std::make_shared<DummyICANBus>();
    // m_Bus is declared before m_Processor, so it is built first and is ready when the processor
    // is constructed.
    CANMessageProcessor m_Processor{m_Bus};
    std::vector<std::string> m_Journal;
};

TEST_F(Processor, EveryFrameIsOfferedToEveryMappingInListOrder)
{
    auto first = Mapping("1");
    m_Processor.AddMapping(first);
    m_Processor.AddMapping(Mapping("2"));
    m_Processor.AddMapping(first); // twice: offered twice
    Queue({1, 2, 3});
    m_Bus->OnReady();
    // Frames form the outer order and mappings the inner one, in the order they were added,
    // including the repeat.
    EXPECT_EQ(m_Journal, (std::vector<std::string>{"f1m1", "f1m2", "f1m1", "f2m1", "f2m2", "f2m1", "f3m1", "f3m2", "f3m1"}));
    EXPECT_TRUE(m_Bus->m_FramesToReceive.empty());
}

TEST_F(Processor, FrameWithIdentifierZeroIsOfferedToNoMapping)
{
    m_Processor.AddMapping(Mapping("1"));
    // 0x181 and 0x182 appear as 385 and 386; the frame with id 0 is left out.
    Queue({0x181, 0, 0x182});
    m_Bus->OnReady();
    EXPECT_EQ(m_Journal, (std::vector<std::string>{"f385m1", "f386m1"}));
}

TEST_F(Processor, ResetNodeSendsTheNmtCommandStraightToTheBus)
{
    m_Processor.ResetNode(18);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].m_Id, 0u);
    // The second byte is node 18 written as 0x12, and the frame is padded to eight bytes.
    EXPECT_EQ(Hex(sent[0]), "81 12 00 00 00 00 00 00");
}

TEST_F(Processor, TransmittersSendOnTheBusAndReceiversRequestOnIt)
{
    auto receiver = Mapping("r");
    auto transmitter = Mapping("t");
    m_Processor.AddMapping(receiver);
    m_Processor.ConnectTransmitter(transmitter);

    receiver->m_Transmit(Frame(0x201)); // no slot: goes nowhere
    // A request from a receiver reaches the bus, and it is sent before the transmitter's frame.
    receiver->m_NoFrame(Frame(0x601));
    transmitter->m_Transmit(Frame(0x202));
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].m_Id, 0x601u);
    EXPECT_EQ(sent[1].m_Id, 0x202u);

    Queue({5});
    m_Bus->OnReady();
    EXPECT_EQ(m_Journal, std::vector<std::string>{"f5mr"});

    // A frame sent from inside the read loop leaves at once.
    receiver->onFrame = [&](const CanMessage&) { receiver->m_NoFrame(Frame(0x602)); };
    // Each of the two frames makes the hook send one frame, so two frames are sent.
    Queue({6, 7});
    m_Bus->OnReady();
    EXPECT_EQ(Sent().size(), 2u);
}

TEST_F(Processor, TimerTicksTheMappingItWasGivenToLast)
{
    coredata::test::VirtualClock clock;
    auto first = Mapping("1");
    auto second = Mapping("2");
    auto untimed = Mapping("3");
    auto timer = CoreData::TimerFactory::Make(100, true);
    first->SetTimer(timer);
    // The second SetTimer takes the timer over, so only the second mapping is ticked.
    second->SetTimer(timer);
    // With a period of 100, advancing by 250 gives two ticks.
    clock.Advance(250);
    EXPECT_EQ(first->ticks, 0);
    EXPECT_EQ(second->ticks, 2);
    EXPECT_EQ(untimed->ticks, 0);

    // The timer outlives the mapping that it ticks.
    second.reset();
    // Even after the second mapping is gone, the ticks still never reach the first.
    clock.Advance(100);
    EXPECT_EQ(first->ticks, 0);
}

TEST_F(Processor, BaseOperationsReportOrThrow)
{
    PlainMapping mapping;
    try {
        // The base TimeOut throws instead of reporting a fatal error.
        mapping.TimeOut();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "TimeOut() not implemented");
    }
    EXPECT_TRUE(TakeFatalErrors().empty());

    struct Case {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { EXPECT_EQ(mapping.CreateMessage(), CanMessage()); }, "MessageMapping::CreateMessage() not implemented"},
        {[&] { mapping.Activate(); }, "MessageMapping:Activate() not implemented"},
        {[&] { mapping.Deactivate(); }, "MessageMapping:Deactivate() not implemented"},
    };
    // Each of the other base operations returns normally, reports exactly one fatal error with its
    // own message, and CreateMessage gives an empty CanMessage.
    for (const Case& c : cases) {
        c.call();
        EXPECT_EQ(TakeFatalErrors(), std::vector<std::string>{c.message});
    }
}

// The processor on a bus of the simulated CAN, run by the main loop.
class ProcessorOnBus : public cantest::SimBusTest {};

TEST_F(ProcessorOnBus, WatchOfTheBusRunsTheReadLoop)
{
    // The bus "sim:can0" and the peer "can0" meet on the same simulated interface.
    auto bus = std::make_shared<LinCAN>("sim:can0");
    kit::Interfaces::CAN::SimCanDevice peer("can0");
    CANMessageProcessor processor(bus);
    std::vector<std::string> journal;
    auto mapping = std::make_shared<RecordingMapping>("1", journal);
    mapping->onFrame = [&](const CanMessage& frame) {
        if (frame.m_Id == 0x182)
            m_Loop.leave();
    };
    processor.AddMapping(mapping);

    ASSERT_TRUE(peer.Write(cantest::RawFrame(0x181, 8)));
    // The frame with id 0 sits between the other two, and the journal check below shows that no
    // mapping saw it.
    ASSERT_TRUE(peer.Write(cantest::RawFrame(0x000, 2, {0x81, 0x12})));
    ASSERT_TRUE(peer.Write(cantest::RawFrame(0x182, 8)));
    // A stuck loop fails the test instead of hanging it.
    auto guard = CoreData::TimerFactory::Make(20000, false);
    guard->handler = [this](CoreData::ITimer&) {
        ADD_FAILURE() << "the frames did not arrive";
        m_Loop.leave();
    };
    // The loop runs until the mapping sees 0x182 or the guard timer fires.
    m_Loop.enter();
    EXPECT_EQ(journal, (std::vector<std::string>{"f385m1", "f386m1"}));

    // The reset goes out through the real bus, so the peer can read it back.
    processor.ResetNode(18);
    can_frame wire{};
    ASSERT_EQ(peer.Read(wire), kit::Interfaces::CAN::ICanDevice::ReadResult::Frame);
    EXPECT_EQ(wire.can_id, 0u);
    EXPECT_EQ(wire.data[0], 0x81);
    EXPECT_EQ(wire.data[1], 0x12);
}

} // namespace
