// The spreader of a configuration on its valve module's frames, in one process: the
// modules and spreader sections parsed, the 10-port module's node mapping sending its
// port PDO, the control application metering the granular material against the J1939
// wheel speed, and the auger's motor turning the valve's duty into the feedback
// counter of the module's transmit PDO.
#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/MappingTestSupport.h"
#include "Control/ControlApp.h"
#include "CoreData/Enumerations.h"
#include "CoreData/TimerFactory.h"
#include "SectionBench.h"
#include "XML/Parsers/Modules/ModulesXML.h"
#include "XML/Parsers/Spreader/SpreaderXML.h"
#include "app/DeviceManager.h"
#include "app/FullSystemActiveGenerator.h"
#include "modules/TenPortValveModule.h"
#include "support/DemoTruck.h"
#include "support/SpeedSource.h"
#include "tools/canopen-node-sim/ValvePlant.h"

#include <memory>
#include <string>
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

} // namespace
