// The simulated truck in one process, on the virtual clock: the valve modules' motors
// and feedback PDOs, the vehicle's speed frames read by the control program's own
// J1939 reader, and the truck settings from script lines and data items.
#include "CAN/Interfaces/DummyICANBus.h"
#include "CAN/J1939Reader.h"
#include "CAN/MappingTestSupport.h"
#include "CoreData/LocalFactory.h"
#include "support/LocalTestFactory.h"
#include "support/VirtualClock.h"
#include "tools/canopen-node-sim/InProcessBus.h"
#include "tools/canopen-node-sim/J1939Vehicle.h"
#include "tools/canopen-node-sim/TruckItems.h"
#include "tools/canopen-node-sim/ValvePlant.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using canopensim::FindProfile;
using canopensim::InProcessBus;
using canopensim::J1939Vehicle;
using canopensim::TruckSettings;
using cantest::Frame;

// A frame the nodes sent, with the virtual time it left at.
struct Sent {
    std::int64_t ms;
    CanMessage frame;
};

unsigned Word(const CanMessage& frame, unsigned byte)
{
    return frame.m_Data[byte] | (static_cast<unsigned>(frame.m_Data[byte + 1]) << 8);
}

class TruckSimulatorTest : public ::testing::Test {
protected:
    TruckSimulatorTest()
    {
        m_Bus.Nodes().SetClock(std::shared_ptr<ITimeProvider>(&m_Clock, [](ITimeProvider*) {}));
        m_Bus.Nodes().SetPrinter([this](const std::string& text) { m_Printed.push_back(text); });
    }

    void AddAndBoot(const char* kind, unsigned char node)
    {
        m_Bus.Nodes().AddModule(*FindProfile(kind), node, 20);
        m_Bus.Nodes().Node(node)->Boot();
    }
    // A frame from the controller, delivered at once.
    void Command(const CanMessage& frame)
    {
        m_Bus.Send(frame);
        Pump();
    }
    void Pump()
    {
        m_Bus.Pump([this](const CanMessage& frame) { m_Sent.push_back({m_Clock.NowMilliseconds(), frame}); });
    }
    // Time passes in steps of 10 ms, the frames collected as they leave.
    void Run(std::int64_t milliseconds)
    {
        for (std::int64_t step = 0; step < milliseconds; step += 10) {
            m_Clock.Advance(10);
            Pump();
        }
    }
    std::vector<Sent> With(std::uint32_t id) const
    {
        std::vector<Sent> found;
        for (const Sent& sent : m_Sent)
            if (sent.frame.m_Id == id)
                found.push_back(sent);
        return found;
    }

    coredata::test::VirtualClock m_Clock;
    InProcessBus m_Bus;
    std::vector<Sent> m_Sent;
    std::vector<std::string> m_Printed;
};

TEST_F(TruckSimulatorTest, StartedTenPortSendsItsFeedbackEvery100MillisecondsRisingAt200CountsPerSecond)
{
    AddAndBoot("10port", 15);
    Command(Frame(0x20F, {0x66, 0x02})); // port1 = 614 of 1023: 60 %
    ASSERT_FALSE(m_Printed.empty());
    EXPECT_EQ(m_Printed.back().rfind("10port node 15 0x20F: port1=614 (60.0 %) port2=0 (0.0 %)", 0), 0u)
        << m_Printed.back();
    Run(1000);
    EXPECT_TRUE(With(0x18F).empty()) << "pre-operational: no feedback";

    Command(Frame(0x000, {0x01, 0x0F}));
    const std::int64_t start = m_Clock.NowMilliseconds();
    Run(3000);
    const std::vector<Sent> feedback = With(0x18F);
    ASSERT_EQ(feedback.size(), 30u);
    for (std::size_t i = 0; i < feedback.size(); ++i) {
        EXPECT_EQ(feedback[i].ms, start + 100 * static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(Word(feedback[i].frame, 2), 0u) << "FB2: port2 is closed";
        EXPECT_EQ(Word(feedback[i].frame, 4), 0u) << "FB3: port3 is closed";
    }
    // The motor comes up with its lag: the first tenth of a second counts far less than
    // 20, the last second 200 counts.
    EXPECT_LT(Word(feedback[0].frame, 0), 10u);
    EXPECT_NEAR(static_cast<double>(Word(feedback[29].frame, 0) - Word(feedback[19].frame, 0)), 200.0, 1.0);
    for (std::size_t i = 20; i < feedback.size(); ++i)
        EXPECT_NEAR(static_cast<double>(Word(feedback[i].frame, 0) - Word(feedback[i - 1].frame, 0)), 20.0, 1.0);

    // A new port word changes the duty at once; the plant gain is read at each step.
    Command(Frame(0x20F, {0xFF, 0x03})); // 100 %
    m_Bus.Nodes().Truck().plantGain = 0.4;
    m_Sent.clear();
    Run(3000);
    const std::vector<Sent> faster = With(0x18F);
    ASSERT_EQ(faster.size(), 30u);
    EXPECT_NEAR(static_cast<double>(static_cast<std::uint16_t>(Word(faster[29].frame, 0) - Word(faster[19].frame, 0))),
                0.4 * 500 * 50 / 60, 1.0);
}

TEST_F(TruckSimulatorTest, OnlyAStartedValveModuleSendsFeedback)
{
    AddAndBoot("20port", 9);
    Command(Frame(0x209, {0xFF, 0x03}));
    Command(Frame(0x000, {0x01, 0x09}));
    Run(500);
    EXPECT_EQ(With(0x189).size(), 5u);

    for (unsigned char command : {0x02, 0x80}) { // stopped, pre-operational
        Command(Frame(0x000, {command, 0x09}));
        m_Sent.clear();
        Run(1000);
        EXPECT_TRUE(With(0x189).empty()) << int(command);
    }
    // Outputs off meanwhile: the motor has coasted down.
    EXPECT_LT(m_Bus.Nodes().Valves(9)->Plant(0).PulsesPerSecond(), 1.0);
    EXPECT_DOUBLE_EQ(m_Bus.Nodes().Valves(9)->Duty(0), 100.0);

    // A module without valves has no motors, and no feedback goes out for it.
    AddAndBoot("hub", 6);
    Command(Frame(0x000, {0x01, 0x06}));
    m_Sent.clear();
    Run(500);
    EXPECT_EQ(m_Bus.Nodes().Valves(6), nullptr);
    EXPECT_TRUE(With(0x186).empty());
}

TEST_F(TruckSimulatorTest, CounterWrapsAt16BitsAsThePlantCountsIt)
{
    AddAndBoot("10port", 15);
    m_Bus.Nodes().Truck().plantGain = 100.0; // 41667 pulses/s at 100 %
    Command(Frame(0x20F, {0, 0, 0xFF, 0x03})); // port2 = 100 %
    Command(Frame(0x000, {0x01, 0x0F}));
    Run(3000);

    canopensim::ValvePlant::Parameters parameters;
    parameters.gain = 100.0;
    canopensim::ValvePlant reference(parameters);
    bool wrapped = false;
    unsigned previous = 0;
    for (const Sent& sent : With(0x18F)) {
        const unsigned counter = Word(sent.frame, 2);
        EXPECT_EQ(counter, reference.Step(0.1, 100.0)) << sent.ms;
        wrapped = wrapped || counter < previous;
        previous = counter;
    }
    EXPECT_TRUE(wrapped);
}

TEST_F(TruckSimulatorTest, DirectModuleSendsFeedback3InItsSecondPdoKeepingTheScriptedSignals)
{
    AddAndBoot("direct", 13);
    std::string error;
    ASSERT_TRUE(m_Bus.Nodes().ScheduleLine("13.IN1=1", error)) << error;
    ASSERT_TRUE(m_Bus.Nodes().ScheduleLine("13.Supply_V=12", error)) << error;
    Command(Frame(0x30D, {0, 0, 0x00, 0x02})); // port3 = 512 of 1023: 50 %
    Command(Frame(0x000, {0x01, 0x0D}));
    m_Sent.clear();
    Run(3000);

    const std::vector<Sent> first = With(0x18D), second = With(0x28D);
    ASSERT_EQ(first.size(), 30u);
    ASSERT_EQ(second.size(), 30u);
    EXPECT_EQ(Word(first.back().frame, 0), 0u);
    EXPECT_EQ(Word(first.back().frame, 2), 0u);
    EXPECT_EQ(Word(first.back().frame, 4), std::lround(12 / 0.04557291666666667)) << "Supply_V as scripted";
    EXPECT_EQ(second.back().frame.m_Data[0], 0x02) << "IN1 as scripted";
    // 0.8 x 50.05 % x 500 RPM x 50 / 60 = 166.8 counts/s
    EXPECT_NEAR(static_cast<double>(Word(second.back().frame, 6) - Word(second[19].frame, 6)), 166.8, 1.0);
}

TEST_F(TruckSimulatorTest, PortWordIsDutyOfTheValvesTenBitWordOrOfTheFullScaleGiven)
{
    AddAndBoot("20port", 9);
    struct Case {
        double fullScale;
        unsigned word;
        double duty;
        const char* printed;
    } cases[] = {
        {1023, 614, 60.02, "port1=614 (60.0 %)"},    {1023, 0, 0.0, "port1=0 (0.0 %)"},
        {1023, 1023, 100.0, "port1=1023 (100.0 %)"}, {1023, 1500, 100.0, "port1=1500 (100.0 %)"},
        {1000, 600, 60.0, "port1=600 (60.0 %)"},
        {4096, 2048, 50.0, "port1=2048 (50.0 %)"},   {1, 1, 100.0, "port1=1 (100.0 %)"},
    };
    for (const Case& c : cases) {
        m_Bus.Nodes().Truck().valveFullScale = c.fullScale;
        m_Printed.clear();
        Command(Frame(0x209, {c.word & 0xFF, c.word >> 8}));
        EXPECT_NEAR(m_Bus.Nodes().Valves(9)->Duty(0), c.duty, 0.005) << c.word << "/" << c.fullScale;
        ASSERT_EQ(m_Printed.size(), 1u);
        EXPECT_NE(m_Printed[0].find(c.printed), std::string::npos) << m_Printed[0];
    }
    // A frame too short for the word changes nothing.
    CanMessage shortFrame = Frame(0x209, {0x10});
    shortFrame.m_Length = 1;
    Command(shortFrame);
    EXPECT_DOUBLE_EQ(m_Bus.Nodes().Valves(9)->Duty(0), 100.0);
}

// The vehicle's frames, read by the control program's vehicle-bus reader.
class TruckVehicleTest : public cantest::ItemTest {
protected:
    TruckVehicleTest() : m_Speed(CoreData::LocalFactory::GetDatum<CoreData::Timestamped<int>>("J1939_WSpeed", false)) {}

    // The speed the reader makes of the frame.
    int Decoded(const CanMessage& frame)
    {
        m_Bus->m_FramesToReceive.push(frame);
        m_Bus->OnReady();
        return m_Speed->Read().value;
    }

    coredata::test::VirtualClock m_Clock;
    std::shared_ptr<CoreData::LocalDatum<CoreData::Timestamped<int>>> m_Speed;
    std::shared_ptr<kit::Interfaces::CAN::DummyICANBus> m_Bus = std::make_shared<kit::Interfaces::CAN::DummyICANBus>();
    J1939Reader m_Reader = J1939Reader::Start(m_Bus, {});
};

TEST_F(TruckVehicleTest, SendsTheWheelSpeedEvery100MillisecondsAsTheReaderDecodesIt)
{
    double speed = 36.0;
    std::vector<std::pair<std::int64_t, CanMessage>> frames;
    J1939Vehicle vehicle([&](const CanMessage& frame) { frames.emplace_back(m_Clock.NowMilliseconds(), frame); },
                         [&] { return speed; });
    m_Clock.Advance(1000);
    ASSERT_EQ(frames.size(), 10u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].first, 100 * static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(frames[i].second.m_Id, 0x18FEF100u) << "CCVS1, priority 6, from the engine";
        EXPECT_EQ(cantest::Hex(frames[i].second.m_Data, 8), "FF 00 24 FF FF FF FF FF");
        EXPECT_EQ(Decoded(frames[i].second), 36);
    }
    speed = 72.0;
    m_Clock.Advance(100);
    EXPECT_EQ(Decoded(frames.back().second), 72);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double kph;
        int decoded;
        const char* bytes;
    } cases[] = {
        {0.0, 0, "00 00"},    {0.5, 0, "80 00"},   {72.75, 72, "C0 48"}, {250.99, 250, "FD FA"},
        {300.0, 250, "FF FA"}, {-5.0, 0, "00 00"}, {nan, 0, "00 00"},
    };
    for (const Case& c : cases) {
        const CanMessage frame = J1939Vehicle::SpeedFrame(c.kph);
        EXPECT_EQ(cantest::Hex(frame.m_Data + 1, 2), c.bytes) << c.kph;
        EXPECT_EQ(Decoded(frame), c.decoded) << c.kph;
    }
}

TEST_F(TruckVehicleTest, ScriptLinesChangeSpeedAndGainAtTheirTime)
{
    InProcessBus bus;
    TruckSettings& truck = bus.Nodes().Truck();
    std::vector<CanMessage> frames;
    J1939Vehicle vehicle([&](const CanMessage& frame) { frames.push_back(frame); }, [&] { return truck.speedKph; });
    std::string error;
    for (const char* line : {"speed=72", "gain=1.2", "500 speed=36.5", "700 gain=0"})
        EXPECT_TRUE(bus.Nodes().ScheduleLine(line, error)) << line << ": " << error;
    EXPECT_DOUBLE_EQ(truck.speedKph, 72.0);
    EXPECT_DOUBLE_EQ(truck.plantGain, 1.2);
    m_Clock.Advance(100);
    EXPECT_EQ(Decoded(frames.back()), 72);
    m_Clock.Advance(400);
    EXPECT_DOUBLE_EQ(truck.speedKph, 36.5);
    EXPECT_DOUBLE_EQ(truck.plantGain, 1.2);
    m_Clock.Advance(100);
    EXPECT_EQ(Decoded(frames.back()), 36);
    m_Clock.Advance(100);
    EXPECT_DOUBLE_EQ(truck.plantGain, 0.0);

    for (const char* bad : {"speed=-1", "speed=251", "speed=x", "speed=", "gain=-0.1", "gain=nan", "x speed=3",
                            "100 speed=1 2"}) {
        error.clear();
        EXPECT_FALSE(bus.Nodes().ScheduleLine(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    m_Clock.Advance(1000);
    EXPECT_DOUBLE_EQ(truck.speedKph, 36.5);
    EXPECT_DOUBLE_EQ(truck.plantGain, 0.0);
}

TEST(TruckItems, DeclaredUnlessThereTakenAndFollowed)
{
    coredata::test::LocalTestFactory factory;
    TruckSettings settings;
    settings.speedKph = 36.0;
    std::vector<std::string> reports;
    auto report = [&](const std::string& text) { reports.push_back(text); };
    {
        canopensim::TruckItems items(factory, settings, report);
        EXPECT_DOUBLE_EQ(factory.Get<double>("TruckSim_Speed_KPH")->Read(), 36.0);
        EXPECT_DOUBLE_EQ(factory.Get<double>("TruckSim_PlantGain")->Read(), 0.8);
        factory.Get<double>("TruckSim_Speed_KPH")->Write(72.0);
        factory.Get<double>("TruckSim_PlantGain")->Write(1.1);
        EXPECT_DOUBLE_EQ(settings.speedKph, 72.0);
        EXPECT_DOUBLE_EQ(settings.plantGain, 1.1);
        factory.Get<double>("TruckSim_Speed_KPH")->Write(-3.0);
        EXPECT_DOUBLE_EQ(settings.speedKph, 72.0);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("speed"), std::string::npos) << reports[0];
    }
    // Gone: the items no longer reach the settings.
    factory.Get<double>("TruckSim_Speed_KPH")->Write(10.0);
    EXPECT_DOUBLE_EQ(settings.speedKph, 72.0);

    // Items already in the store keep their values; the settings take them.
    TruckSettings fresh;
    canopensim::TruckItems again(factory, fresh, report);
    EXPECT_DOUBLE_EQ(fresh.speedKph, 10.0);
    EXPECT_DOUBLE_EQ(fresh.plantGain, 1.1);
}

} // namespace

TEST_F(TruckSimulatorTest, AModuleEnteringOperationSendsWhatWasScriptedBeforeTheMasterListened)
{
    AddAndBoot("hub", 6);
    std::string error;
    ASSERT_TRUE(m_Bus.Nodes().ScheduleLine("6.SpreaderPower=1", error)) << error;
    Pump(); // sent while nobody listened
    m_Sent.clear();
    Command(Frame(0x000, {0x01, 0x06}));
    const std::vector<Sent> status = With(0x386);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].frame.m_Data[4], 0x20) << "SpreaderPower, bit 5 of byte 4";
    // Only the change into operation sends it: a second start command sends nothing.
    m_Sent.clear();
    Command(Frame(0x000, {0x01, 0x00}));
    EXPECT_TRUE(With(0x386).empty());
}

// A 10-port at 60 % is reset (its motor runs down while its ports are off) and started
// again: its first feedback frame after the start carries its counters as they stand
// at the start, not those of its last frame before the reset; so does a start after a
// stop. The frames that follow count on from there.
TEST_F(TruckSimulatorTest, AValveModuleEnteringOperationSendsItsCurrentCounters)
{
    AddAndBoot("10port", 15);
    Command(Frame(0x20F, {0x66, 0x02}));
    Command(Frame(0x000, {0x01, 0x0F}));
    Run(3000);
    for (unsigned char leave : {0x81, 0x02}) { // reset node, stop
        SCOPED_TRACE(int(leave));
        const std::vector<Sent> before = With(0x18F);
        ASSERT_FALSE(before.empty());
        const unsigned last = Word(before.back().frame, 0);
        Command(Frame(0x000, {leave, 0x0F}));
        m_Clock.Advance(1005); // the motor runs on as it runs down, between two of its steps
        m_Sent.clear();
        Command(Frame(0x000, {0x01, 0x0F}));
        const std::vector<Sent> first = With(0x18F);
        ASSERT_EQ(first.size(), 1u);
        const unsigned counter = m_Bus.Nodes().Valves(15)->Plant(0).Counter();
        EXPECT_GT(static_cast<std::uint16_t>(counter - last), 20u) << "the run-down is counted";
        EXPECT_EQ(Word(first[0].frame, 0), counter) << "the counter as it stands";
        Run(200);
        const std::vector<Sent> next = With(0x18F);
        ASSERT_GE(next.size(), 2u);
        EXPECT_GE(static_cast<std::uint16_t>(Word(next[1].frame, 0) - counter), 1u) << "it counts on from there";
        EXPECT_LT(static_cast<std::uint16_t>(Word(next[1].frame, 0) - counter), 30u);
    }
}
