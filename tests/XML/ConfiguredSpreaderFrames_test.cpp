// The spreader of a configuration on its valve module's frames, in one process: the
// modules and spreader sections parsed, the 10-port module's node mapping sending its
// port PDO, the control application metering the granular material against the J1939
// wheel speed, and the auger's motor turning the valve's duty into the feedback
// counter of the module's transmit PDO. Then the whole demo truck with its two
// implements, the operator changing the implement while the truck drives.
#include "CAN/CANMessageProcessor.h"
#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/MappingTestSupport.h"
#include "Control/ControlApp.h"
#include "CoreData/ByteBlock.h"
#include "CoreData/CounterRunDown.h"
#include "CoreData/DataLoggingSystemState.h"
#include "CoreData/Enumerations.h"
#include "CoreData/ProportionalOutputMap.h"
#include "CoreData/TimerFactory.h"
#include "SectionBench.h"
#include "StartupReadBench.h"
#include "XML/Parsers/Modules/ModulesXML.h"
#include "XML/Parsers/Spreader/SpreaderXML.h"
#include "app/DeviceManager.h"
#include "app/FullSystemActiveGenerator.h"
#include "modules/LSS_SetupVisitor.h"
#include "modules/TenPortValveModule.h"
#include "support/DemoTruck.h"
#include "support/LssNetworkRig.h"
#include "support/SpeedSource.h"
#include "tools/canopen-node-sim/ControllerBus.h"
#include "tools/canopen-node-sim/InProcessBus.h"
#include "tools/canopen-node-sim/ValvePlant.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace coredata::test;

constexpr unsigned TenPortNode = 15;
constexpr std::uint32_t Ports = 0x200u + TenPortNode;
constexpr std::uint32_t Inputs = 0x180u + TenPortNode;

const char* const Modules = "<Modules><TenPort Module=\"1\">"
                            "<Feedback Number=\"1\"><SpreaderFeedback Type=\"Granular\"/></Feedback>"
                            "</TenPort></Modules>";
const char* const Spreader =
    "<Spreader>"
    "<SpreaderOutput Type=\"AugerForward\"><ValveOutput Part=\"10-Port\" Module=\"1\" Output=\"1\" Name=\"Auger\"/>"
    "</SpreaderOutput>"
    "<SpreaderOutput Type=\"Prewet\"><ValveOutput Part=\"10-Port\" Module=\"1\" Output=\"2\" Name=\"Prewet Pump\"/>"
    "</SpreaderOutput>"
    "<SpreaderOutput Type=\"Spinner1\"><ValveOutput Part=\"10-Port\" Module=\"1\" Output=\"3\" Name=\"Spinner\"/>"
    "</SpreaderOutput>"
    "</Spreader>";

double PortDuty(const CanMessage& frame, unsigned port)
{
    return (frame.m_Data[2 * (port - 1)] | (frame.m_Data[2 * (port - 1) + 1] << 8)) * 100.0 / 1023.0;
}

class ConfiguredSpreaderFrames : public SectionBench {
protected:
    ConfiguredSpreaderFrames()
    {
        for (const char* name : {"EStopActive", "ESTOPTest_InProgress"})
            factory.Declare<bool>(name, false);
        factory.Declare<int>("ResetNode", 0);
        SetDemoTruckCalibrations(factory);
        // Each valve spans its whole duty; the spinner runs at spread width 5.
        Set("SpreadWidth", 5);
        Set("GranularOn", true);
        // What the implements section sets for a spreader with prewet and spinner 1
        // on the auger.
        Set("XMLConfig_GranularEnabled", true);
        Set("XMLConfig_PrewetEnabled", true);
        Set("XMLConfig_Spinner1Parent", 3);
        for (const char* list : {"AugerForwardOutputs", "PrewetOutputs", "Spinner1Outputs"})
            factory.Declare<CoreData::ProportionalOutputMap>(list, {});
        factory.Get<CoreData::ProportionalOutputMap>("AugerForwardOutputs")->Write({{"Auger", {0, 100}}});
        factory.Get<CoreData::ProportionalOutputMap>("PrewetOutputs")->Write({{"Prewet Pump", {0, 100}}});
        factory.Get<CoreData::ProportionalOutputMap>("Spinner1Outputs")->Write({{"Spinner", {0, 100}}});
    }

    template <typename T>
    void Set(const char* name, const T& value)
    {
        factory.Get<T>(name)->Write(value);
    }

    // The parse, the 10-port's node mapping at its id, started and beating, and the
    // control application built after them, as the start-up orders them.
    void Start()
    {
        XML::ModulesXML modulesSection;
        XML::SpreaderXML spreaderSection;
        ASSERT_TRUE(Run({{&modulesSection, Modules}, {&spreaderSection, Spreader}}));
        auto list = factory.Get<CoreData::RegisteredDeviceList>("Devices");
        list->Write({RegisteredModule(TenPortValveModule::PartNumber, TenPortNode)});
        devices = std::make_shared<DeviceManager>(list, CoreData::TimerFactory::Make(100, true));
        devices->EnablePublishing();
        for (const auto& module : modules->Modules())
            if (module->GetPartNumber() == TenPortValveModule::PartNumber)
                mapping = module->GetMapping(devices);
        ASSERT_TRUE(mapping);
        mapping->m_Transmit.connect([this](const CanMessage& frame) {
            sent.push_back(frame);
            if (frame.m_Id == Ports)
                auger = PortDuty(frame, 1);
            return true;
        });
        app = std::make_unique<ControlApp>([this] { return std::shared_ptr<ITimeProvider>(&clock, [](ITimeProvider*) {}); });
        truck = std::make_unique<SpeedSource>(clock, SpeedSource::Kind::J1939, 36.0, 100, 3600.0);
        // The dash key on and the spreader powered: the system is active.
        for (const char* on : {"DashKeyPower", "SpreaderPower"})
            Set(on, true);
        active = std::make_unique<FullSystemActiveGenerator>();
        for (const char* state : {"AugerControlState", "PrewetControlState", "SpinnerControlState"})
            Set(state, static_cast<int>(ControlState_Spreading));
    }

    // Time passes in 10 ms steps: the node beats every 500 ms and sends its feedback
    // counter every 100 ms, the motor turning at the duty of the last port frame.
    void Pass(int milliseconds)
    {
        for (int t = 0; t < milliseconds; t += 10) {
            clock.Advance(10);
            plant.Step(0.01, auger);
            if (clock.NowMilliseconds() % 500 == 0)
                mapping->HandleMessage(cantest::Frame(0x700u + TenPortNode, {0x05}));
            if (clock.NowMilliseconds() % 100 == 0) {
                const unsigned counter = plant.Counter();
                CanMessage feedback = cantest::Frame(Inputs, {counter & 0xFFu, counter >> 8u, 0, 0, 0, 0, 0, 0});
                feedback.m_Timestamp = clock.Now();
                mapping->HandleMessage(feedback);
            }
        }
    }

    // The last port frame sent since the record was cleared; null when none.
    const CanMessage* LastPorts() const
    {
        for (auto frame = sent.rbegin(); frame != sent.rend(); ++frame)
            if (frame->m_Id == Ports)
                return &*frame;
        return nullptr;
    }

    std::shared_ptr<DeviceManager> devices;
    std::shared_ptr<CANOpenMapping> mapping;
    std::unique_ptr<ControlApp> app;
    std::unique_ptr<SpeedSource> truck;
    std::unique_ptr<FullSystemActiveGenerator> active;
    canopensim::ValvePlant plant;
    double auger = 0.0;
    std::vector<CanMessage> sent;
};

TEST_F(ConfiguredSpreaderFrames, SpreadingStopsOnTheBusAsTheSystemStopsBeingActive)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Pass(15000);
    ASSERT_NEAR(auger, 60.0, 2.0) << "the auger spreads 200 kg/km at 36 km/h";
    const CanMessage* spreading = LastPorts();
    ASSERT_TRUE(spreading);
    EXPECT_GT(PortDuty(*spreading, 2), 0.0) << "the prewet pump runs";
    EXPECT_NEAR(PortDuty(*spreading, 3), 50.0, 0.1) << "the spinner runs at spread width 5";

    // The spreader is locked: the system stops being active and every spreading duty
    // goes to 0 on the bus. A frame already sent since the node's last tick makes the
    // change wait: the first tick restarts the wait, the second sends. The valves then
    // stay shut.
    ASSERT_TRUE(factory.Get<bool>("SystemActive")->Read());
    sent.clear();
    Set("SpreaderLocked", true);
    ASSERT_FALSE(factory.Get<bool>("SystemActive")->Read());
    Pass(200);
    const CanMessage* stopped = LastPorts();
    ASSERT_TRUE(stopped) << "no port frame within two ticks";
    for (unsigned port = 1; port <= 3; ++port)
        EXPECT_EQ(PortDuty(*stopped, port), 0.0) << "port " << port << " after two ticks";
    sent.clear();
    Pass(3000);
    ASSERT_TRUE(LastPorts());
    for (const CanMessage& frame : sent) {
        if (frame.m_Id != Ports)
            continue;
        for (unsigned port = 1; port <= 3; ++port)
            EXPECT_EQ(PortDuty(frame, port), 0.0) << "port " << port;
    }
    EXPECT_FALSE(Fatal());
}

// --- The implement changed while the truck spreads ----------------------------------------

using Record = CoreData::DataLoggingSystemState;

constexpr unsigned DirectNode = 13;
constexpr unsigned char Operational = 0x05;

double Seconds(const timespec& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The control program's side of the in-process bus: each frame is stamped with the
// virtual clock as it is read, as the program's bus stamps it.
class StampingBus : public canopensim::ControllerBus {
public:
    StampingBus(canopensim::InProcessBus& bus, VirtualClock& clock) : ControllerBus(bus), m_Clock(clock) {}

    bool Receive(CanMessage& frame) override
    {
        if (!ControllerBus::Receive(frame))
            return false;
        frame.m_Timestamp = m_Clock.Now();
        return true;
    }

private:
    VirtualClock& m_Clock;
};

class ImplementSwitch : public StartupReadBench {
protected:
    ImplementSwitch()
    {
        SetDemoTruckCalibrations(factory);
        // What the demo store holds besides: every function spreading, the spinner at
        // spread width 5, each valve over its whole duty, the spreader selected.
        for (const char* state : {"AugerControlState", "PrewetControlState", "SpinnerControlState"})
            Set(state, static_cast<int>(ControlState_Spreading));
        Set("SpreadWidth", 5);
        Set("ImplementIndex", 0);
        factory.Get<CoreData::ProportionalOutputMap>("AugerForwardOutputs")->Write({{"Auger", {0, 100}}});
        factory.Get<CoreData::ProportionalOutputMap>("PrewetOutputs")->Write({{"Prewet Pump", {0, 100}}});
        factory.Get<CoreData::ProportionalOutputMap>("Spinner1Outputs")->Write({{"Spinner", {0, 100}}});
        for (const char* name : {"EStopActive", "ESTOPTest_InProgress"})
            factory.Declare<bool>(name, false);
        factory.Declare<int>("ResetNode", 0);
        for (const char* name : LssNetworkRig::PairingItems)
            factory.Declare<CoreData::ByteBlock>(name, CoreData::ByteBlock{1});
    }

    ~ImplementSwitch() override
    {
        active.reset();
        truck.reset();
        app.reset();
        setup.reset();
        if (modules)
            for (const auto& module : modules->Modules())
                if (auto mapping = module->GetBuiltMapping())
                    mapping->m_Transmit.disconnect_all_slots();
        processor.reset();
        if (records)
            records->changed = nullptr;
    }

    template <typename T>
    void Set(const char* name, const T& value)
    {
        factory.Get<T>(name)->Write(value);
    }

    // The start-up's order: the configuration, the modules' node mappings on can0, the
    // implements, the control application, then the system active.
    void Start()
    {
        const Outcome outcome = Read(SampleFile("demo-truck.xml"));
        ASSERT_TRUE(outcome.parsed) << outcome.escaped;
        devices->ValidateRegisteredDevices(modules);
        devices->EnablePublishing();
        bus.Nodes().SetClock(std::shared_ptr<ITimeProvider>(&clock, [](ITimeProvider*) {}));
        bus.Nodes().AddModule(*canopensim::FindProfile("10port"), TenPortNode, 20);
        bus.Nodes().AddModule(*canopensim::FindProfile("direct"), DirectNode, 20);
        setup = std::make_unique<LSS_SetupVisitor>(devices, MakeDefaultDevicesManager(), link);
        modules->Accept(*setup);
        processor = std::make_shared<CANMessageProcessor>(link);
        setup->Connect(processor);
        bus.Nodes().BootAll();
        services.implements->Initialize(modules);
        app = std::make_unique<ControlApp>([this] { return std::shared_ptr<ITimeProvider>(&clock, [](ITimeProvider*) {}); });
        truck = std::make_unique<SpeedSource>(clock, SpeedSource::Kind::J1939, 36.0, 100, 3600.0);
        for (const char* on : {"DashKeyPower", "SpreaderPower"})
            Set(on, true);
        active = std::make_unique<FullSystemActiveGenerator>();
        records = factory.Get<Record>("DataLogging_SystemState");
        records->changed = [this](CoreData::Datum<Record>&, const Record& record) {
            reported.push_back({clock.NowMilliseconds(), record});
        };
    }

    // Time passes in 10 ms steps; frames travel at each step. Each port frame of the
    // 10-port is kept with its time and whether the module was started then.
    void Run(std::int64_t milliseconds)
    {
        for (std::int64_t t = 0; t < milliseconds; t += 10) {
            clock.Advance(10);
            link->Pump();
            const canopensim::SimulatedNode* node = bus.Nodes().Node(TenPortNode);
            for (const CanMessage& frame : bus.Log())
                if (frame.m_Id == Ports)
                    ports.push_back({clock.NowMilliseconds(), node && node->State() == Operational, frame});
            bus.ClearLog();
        }
    }

    // The mean duty of the port over the last second of port frames.
    double MeanDuty(unsigned port) const
    {
        double sum = 0.0;
        int n = 0;
        for (const PortFrame& frame : ports)
            if (frame.at > clock.NowMilliseconds() - 1000) {
                sum += PortDuty(frame.frame, port);
                ++n;
            }
        return n ? sum / n : std::nan("");
    }

    // The records written from the time on, added up.
    Record RecordedSince(std::int64_t from) const
    {
        Record sum;
        for (const auto& [at, record] : reported)
            if (at >= from)
                sum = sum + record;
        return sum;
    }

    struct PortFrame {
        std::int64_t at;
        bool started;
        CanMessage frame;
    };

    canopensim::InProcessBus bus;
    std::shared_ptr<StampingBus> link = std::make_shared<StampingBus>(bus, clock);
    std::unique_ptr<LSS_SetupVisitor> setup;
    std::shared_ptr<CANMessageProcessor> processor;
    std::unique_ptr<ControlApp> app;
    std::unique_ptr<SpeedSource> truck;
    std::unique_ptr<FullSystemActiveGenerator> active;
    std::shared_ptr<CoreData::Datum<Record>> records;
    std::vector<std::pair<std::int64_t, Record>> reported;
    std::vector<PortFrame> ports;
};

// The tow plough is selected for a minute while the truck spreads with the spreader
// (the truck stops for 10 s meanwhile), then the spreader again: the auger and the
// prewet book nothing while their implement is away but their motors' run-down, and take up spreading from rest
// when it is back: no port word above the loop's start from the target before the
// module is started, no burst beyond the settled duty after it, the auger near its
// duty within two seconds and the prewet within a few.
TEST_F(ImplementSwitch, AFunctionWhoseImplementIsAwayBooksNothingAndStartsFromRestWhenItIsBack)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Run(30000);
    const double auger = MeanDuty(1);
    const double prewet = MeanDuty(2);
    ASSERT_NEAR(auger, 60.0, 3.0) << "the auger spreads 200 kg/km";
    ASSERT_GT(prewet, 5.0) << "the prewet pump runs";

    // The tow plough: the 10-port is taken off the network.
    Set("ImplementIndex", 1);
    const std::int64_t away = clock.NowMilliseconds();
    Run(20000);
    // A stop at a junction meanwhile.
    truck->SetSpeed(0.0);
    Run(10000);
    truck->SetSpeed(36.0);
    Run(30000);
    // From the first record after the motors' run-down on (the module is read on until
    // its counters stand, at most 2 s, and what they turn out meanwhile is booked),
    // nothing granular or prewet.
    const Record whileAway = RecordedSince(away + CoreData::CounterRunDown::SwitchLimitMs + 1000);
    EXPECT_GT(Seconds(whileAway.delta_system_time_ts), 54.0);
    EXPECT_EQ(whileAway.delta_granular_feedback.feedback_quantity, 0.0) << "granular km";
    EXPECT_EQ(whileAway.delta_granular_modes.speed_quantity, 0.0) << "granular kg";
    EXPECT_EQ(Seconds(whileAway.delta_granular_modes.closed_loop_time_ts), 0.0) << "granular closed-loop s";
    EXPECT_EQ(whileAway.delta_granular_prewet_modes, CoreData::DataLoggingModeTotals{});
    EXPECT_EQ(whileAway.delta_prewet_modes, CoreData::DataLoggingModeTotals{});
    EXPECT_EQ(factory.Get<double>("GranularActual_kg_km")->Read(), 0.0);

    // The spreader again.
    ports.clear();
    Set("ImplementIndex", 0);
    const std::int64_t back = clock.NowMilliseconds();
    Run(20000);
    double beforeStart = 0.0, afterStart = 0.0, twoSecondsOn = 0.0;
    std::int64_t started = -1, prewetBack = -1;
    for (const PortFrame& frame : ports) {
        if (!frame.started) {
            beforeStart = std::max(beforeStart, PortDuty(frame.frame, 1));
            continue;
        }
        if (started < 0)
            started = frame.at;
        afterStart = std::max(afterStart, PortDuty(frame.frame, 1));
        if (frame.at <= started + 2000)
            twoSecondsOn = PortDuty(frame.frame, 1);
        if (prewetBack < 0 && PortDuty(frame.frame, 2) >= 0.8 * prewet)
            prewetBack = frame.at;
    }
    ASSERT_GE(started, 0) << "the 10-port is started again";
    // The loop starts from the target of one speed sample: 4 pulses in 100 ms, 53 %.
    EXPECT_LE(beforeStart, 54.0) << "% on port 1 before the module was started";
    EXPECT_LE(afterStart, auger + 6.0) << "% on port 1 at most after it";
    EXPECT_GE(twoSecondsOn, auger - 10.0) << "% on port 1 two seconds after the start of the module";
    EXPECT_NEAR(MeanDuty(1), auger, 3.0) << "spreading again";
    ASSERT_GE(prewetBack, 0) << "the prewet back at 80 % of its duty";
    EXPECT_LE(prewetBack - started, 5000) << "ms after the start of the module";
    // Back spreading, the records book the auger's material against the distance.
    const Record spreading = RecordedSince(back + 10000);
    EXPECT_NEAR(spreading.delta_granular_modes.speed_quantity + spreading.delta_granular_prewet_modes.speed_quantity,
                2.0 * Seconds(spreading.delta_system_time_ts), 0.1 * Seconds(spreading.delta_system_time_ts));
    EXPECT_FALSE(Fatal());
}

// --- A module that restarts while the truck slows -----------------------------------------

// The 10-port is reset (an NMT reset) as the truck, slowing from 60 km/h at 20 km/h a
// second, reaches 10 km/h. Each port frame the module takes once it is started again
// carries the words of its functions restarted at the speed of now, from the first on:
// within the band of the loop's ordinary start at 10 km/h (its highest, give or take its
// ordinary correction, and no less than 0.8 of the duty the rate asks), never the words
// the loops ran at before the reset, of a higher speed.
TEST_F(ImplementSwitch, AModuleResetWhileTheTruckSlowsIsSentTheWordsOfTheSpeedOfNow)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    constexpr unsigned Kph = 10;
    truck->SetSpeed(Kph);
    // The ordinary start at 10 km/h: the highest duty of the auger and the prewet pump,
    // and the most it moved from one frame to the next once settled.
    const unsigned Pumps[] = {1, 2};
    Run(10000);
    double highest[] = {0.0, 0.0}, correction[] = {0.0, 0.0};
    for (const PortFrame& frame : ports)
        for (unsigned i = 0; i < 2; ++i)
            highest[i] = std::max(highest[i], PortDuty(frame.frame, Pumps[i]));
    ports.clear();
    Run(10000);
    for (std::size_t f = 0; f < ports.size(); ++f)
        for (unsigned i = 0; i < 2; ++i) {
            highest[i] = std::max(highest[i], PortDuty(ports[f].frame, Pumps[i]));
            if (f > 0)
                correction[i] = std::max(correction[i], 2.0 * std::abs(PortDuty(ports[f].frame, Pumps[i]) -
                                                                         PortDuty(ports[f - 1].frame, Pumps[i])));
        }
    // What the rates ask at 10 km/h: 200 kg/km at 0.5 kg an auger revolution, 6 L/km of
    // prewet at 20 ml a pump revolution, each motor 500 RPM at full duty.
    const double asked[] = {200.0 * Kph / 60.0 / 0.5 / 500.0 * 100.0, 6.0 * Kph / 60.0 / 0.020 / 500.0 * 100.0};

    truck->SetSpeed(60.0);
    Run(20000);
    ASSERT_GT(MeanDuty(1), 4.0 * highest[0]) << "the auger runs at 60 km/h";
    ports.clear();
    std::int64_t resetAt = -1;
    for (unsigned kph = 58; kph >= Kph; kph -= 2) {
        truck->SetSpeed(kph);
        if (kph == Kph + 4) {
            CanMessage reset;
            reset.m_Id = 0;
            reset.m_Length = 2;
            reset.m_Data[0] = 0x81;
            reset.m_Data[1] = TenPortNode;
            bus.Send(reset);
            resetAt = clock.NowMilliseconds();
        }
        Run(100);
    }
    Run(3000);

    // The frames the module took from its start after the reset on.
    std::int64_t startedAt = -1;
    bool stopped = false;
    for (const PortFrame& frame : ports) {
        if (frame.at < resetAt)
            continue;
        stopped = stopped || !frame.started;
        if (!stopped || !frame.started)
            continue;
        if (startedAt < 0)
            startedAt = frame.at;
        if (frame.at > startedAt + 1000)
            break;
        for (unsigned i = 0; i < 2; ++i) {
            SCOPED_TRACE(i == 0 ? "auger" : "prewet");
            const double duty = PortDuty(frame.frame, Pumps[i]);
            EXPECT_LE(duty, highest[i] + correction[i])
                << "% " << frame.at - startedAt << " ms after the module started again, "
                << "the ordinary start's highest " << highest[i];
            if (frame.at == startedAt) {
                RecordProperty(i == 0 ? "auger" : "prewet", std::to_string(duty) + " % in the first frame, " +
                                                                std::to_string(startedAt - resetAt) +
                                                                " ms after the reset");
                EXPECT_GE(duty, 0.8 * asked[i]) << "% in the first frame";
            }
        }
    }
    ASSERT_GE(startedAt, 0) << "the module is started again";
    EXPECT_FALSE(Fatal());
}

} // namespace
