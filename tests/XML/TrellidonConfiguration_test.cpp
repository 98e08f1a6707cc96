#include "app/ExternalItems.h"
#include "CAN/Interfaces/SimCanDevice.h"
#include "support/CatalogueStore.h"
#include "support/DBusDaemon.h"
#include "support/HoarvendProcess.h"
#include "support/Kelvquin.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/QuindeladProcess.h"
#include "support/RawBusClient.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <syslog.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <linux/can.h>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace coredata::test;
using kit::Interfaces::CAN::SimCanDevice;

const std::string Service = "com.quillanverto.CoreData";
// The 10-port module's factory node id, which its module record keeps.
const unsigned TenPortNode = 15;

// An input frame and the pattern of the module's port frame it leads to.
struct Step {
    unsigned id;
    std::vector<unsigned char> data;
    std::string ports;
};

// The control program on a private bus and the simulated CAN buses, with its
// configuration file under a temporary root whose fatal-error client only records.
class TrellidonConfiguration : public ::testing::Test {
protected:
    TrellidonConfiguration()
    {
        // The store a truck holds before its first start: the settings of the item
        // catalogue, served by the persistence daemon.
        mkdir((recorder.Root() + "/8350").c_str(), 0755);
        mkdir((recorder.Root() + "/8350/etc").c_str(), 0755);
        EXPECT_NO_THROW(CatalogueStore::WriteStore(recorder.Root() + "/8350/etc/config.db", ExternalItems::Catalogue()));
        EXPECT_NO_THROW(hoarvend = std::make_unique<HoarvendProcess>(
                            recorder.Root(),
                            Environment{{"COREDATA_BUS_ADDRESS", bus.Address()}, {"COREDATA_ROOT", recorder.Root()}}));
    }

    void WriteConfiguration(const std::string& content)
    {
        WriteFile(recorder.Root() + "/8350/etc/8350_Config.xml", content);
    }

    // Starts the program and waits for its start line, runs whileRunning, and stops it;
    // the log lines it wrote until then.
    std::vector<LogLine> Start(const std::function<void()>& whileRunning = {})
    {
        logs = std::make_unique<LogListener>(logDir.File("trellidon-" + std::to_string(++starts) + ".sock"));
        program = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{BuiltProgram("app/Trellidon"), "--no-daemon"},
            Environment{{"COREDATA_BUS_ADDRESS", bus.Address()}, {"COREDATA_ROOT", recorder.Root()},
                        {"COREDATA_LOG_SOCKET", logs->SocketPath()}, {"COREDATA_CAN0", "sim:can0"},
                        {"COREDATA_CAN1", "sim:can1"}, {"COREDATA_CAN_SIM_DIR", canDir.Path()},
                        {"COREDATA_HALT_COMMAND", "true"}});
        EXPECT_TRUE(logs->WaitFor("started"));
        std::vector<LogLine> lines;
        for (const auto& raw : logs->Lines())
            lines.push_back(ParseSyslogLine(raw));
        if (whileRunning)
            whileRunning();
        program->Kill(SIGTERM);
        program->Wait();
        return lines;
    }

    // The value's text form as the store serves it; "<error>" when it cannot be read.
    std::string Read(const std::string& word, const std::string& name)
    {
        BusReply reply = client.Call(Service, "/com/quillanverto/CoreData/Datum/" + name,
                                     "com.quillanverto.CoreData." + word + "Datum", "Read");
        return reply.error || reply.args.empty() ? "<error>" : reply.args[0];
    }

    bool KelvquinSet(const std::string& type, const std::string& name, const std::string& value)
    {
        return RunProcess({BuiltProgram("tools/kelvquin/kelvquin"), "set", type, name, value},
                          {{"COREDATA_BUS_ADDRESS", bus.Address()}})
                   .exitStatus == 0;
    }

    std::string Kelvquin(const std::string& type, const std::string& name)
    {
        ProcessResult result =
            RunProcess({BuiltProgram("tools/kelvquin/kelvquin"), "get", type, name}, {{"COREDATA_BUS_ADDRESS", bus.Address()}});
        return result.exitStatus == 0 ? result.out : "<failed> " + result.err;
    }

    static std::vector<std::string> Texts(const std::vector<LogLine>& lines, int priority)
    {
        std::vector<std::string> texts;
        for (const auto& line : lines)
            if ((line.priority & LOG_PRIMASK) == priority)
                texts.push_back(line.text);
        return texts;
    }

    // The error lines of a start except those of the devices this machine lacks under
    // the temporary root (uinput, the display's I2C node, the GPIO pins and the backlight).
    std::vector<std::string> ConfigurationErrors(const std::vector<LogLine>& lines) const
    {
        const std::vector<std::string> missingDevices{"Unable to open device " + recorder.Root() + "/dev/uinput.\n",
                                                      "Unable to create uinput device.\n",
                                                      "Unable to open I2C dev node.",
                                                      "Unable to setup GPIO:106",
                                                      "Unable to setup GPIO:71",
                                                      "Unable to setup GPIO:85",
                                                      "Unable to setup GPIO:94",
                                                      "Unable to update display backlight"};
        std::vector<std::string> errors;
        for (const auto& error : Texts(lines, LOG_ERR))
            if (std::find(missingDevices.begin(), missingDevices.end(), error) == missingDevices.end())
                errors.push_back(error);
        return errors;
    }

    static bool Has(const std::vector<LogLine>& lines, const std::string& text)
    {
        for (const auto& line : lines)
            if (line.text == text)
                return true;
        return false;
    }

    std::vector<std::string> RunSteps(const std::vector<std::string>& nodes, const std::vector<Step>& steps);

    KelvquinRecorder recorder;
    TempDir logDir;
    TempDir canDir;
    DBusDaemon bus;
    QuindeladProcess server{bus.Address()};
    RawBusClient client{bus.Address()};
    std::unique_ptr<HoarvendProcess> hoarvend;
    std::unique_ptr<LogListener> logs;
    std::unique_ptr<BackgroundProcess> program;
    int starts = 0;
};

TEST_F(TrellidonConfiguration, ASampleConfigurationPublishesItsVersion)
{
    WriteConfiguration(ReadFile(std::string(COREDATA_SOURCE_DIR) + "/XML/samples/system.xml"));
    const auto lines = Start();

    EXPECT_TRUE(Has(lines, "XML: Parsing file..."));
    EXPECT_TRUE(Has(lines, "XML: ... Completed"));
    EXPECT_FALSE(Has(lines, "No XML Present!"));
    EXPECT_TRUE(Has(lines, "started"));
    EXPECT_TRUE(Texts(lines, LOG_CRIT).empty());
    EXPECT_EQ(Kelvquin("int", "Version_HardwareConfig_int"), "1204\n");
    EXPECT_EQ(Kelvquin("string", "Version_HardwareConfig"), "1204\n");
    EXPECT_EQ(Kelvquin("string", "Version_HardwareConfigRev"), "C\n");
    EXPECT_EQ(Kelvquin("bool", "FatalSystemError"), "false\n");
    EXPECT_TRUE(recorder.Calls().empty());
}

struct SampleCase {
    const char* file;
    const char* momentarySwitches;
    // Lines logged at priority error although nothing is wrong with the file.
    std::vector<std::string> reports;
};
void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.file; }

class TrellidonSample : public TrellidonConfiguration, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(TrellidonSample, ListsItsMomentarySwitchesOnceAtEveryStart)
{
    WriteConfiguration(ReadFile(std::string(COREDATA_SOURCE_DIR) + "/XML/samples/" + GetParam().file));
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        const auto lines = Start();
        EXPECT_TRUE(Has(lines, "XML: ... Completed"));
        EXPECT_TRUE(Texts(lines, LOG_CRIT).empty());
        EXPECT_EQ(ConfigurationErrors(lines), GetParam().reports);
        EXPECT_EQ(Kelvquin("string", "MomentarySwitches"), std::string(GetParam().momentarySwitches) + "\n");
        EXPECT_EQ(Kelvquin("bool", "FatalSystemError"), "false\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, TrellidonSample,
                         ::testing::Values(SampleCase{"system.xml",
                                                      "TZLR1_SW1_FW-Tailgate Open,TZLR1_SW1_BK-Tailgate Close",
                                                      {}},
                                           SampleCase{"modules.xml",
                                                      "Varkstell1_SW1-Horn,TZLR1_SW1_FW-Raise,TZLR1_SW1_BK-Lower",
                                                      {"VarkstellJoystickXML - Behavior Built",
                                                       "ImplementSupervisor::Initialize - No implements defined!!!"}}),
                         [](const ::testing::TestParamInfo<SampleCase>& info) {
                             return std::string(info.param.file).substr(0, std::strcspn(info.param.file, "."));
                         });

TEST_F(TrellidonConfiguration, ABrokenFileIsReportedAndTheNextStartRecovers)
{
    WriteConfiguration("hello");
    const auto lines = Start();

    const std::string path = recorder.Root() + "/8350/etc/8350_Config.xml";
    std::vector<std::string> readerErrors;
    for (const auto& text : Texts(lines, LOG_ERR))
        if (text.compare(0, 4, "XML:") == 0)
            readerErrors.push_back(text);
    EXPECT_EQ(readerErrors, std::vector<std::string>{"XML: " + path + ":1: Start tag expected, '<' not found"});
    const auto critical = Texts(lines, LOG_CRIT);
    ASSERT_EQ(critical.size(), 2u);
    EXPECT_NE(critical[0].find("ConfigParser.cpp:"), std::string::npos) << critical[0];
    EXPECT_EQ(critical[1], "FATAL ERROR: XML: Failed to Parse XML Config File -- " + path + ":1: Start tag expected, '<' not found");
    EXPECT_TRUE(Has(lines, "started")) << "the start goes on in normal mode";
    EXPECT_EQ(Kelvquin("bool", "FatalSystemError"), "true\n");
    EXPECT_EQ(Kelvquin("string", "Version_HardwareConfigRev"), "\n") << "nothing is taken from the file";
    EXPECT_TRUE(recorder.Calls().empty()) << "the program did not fail";

    EXPECT_TRUE(Has(Start(), "started - Recovery Mode"));
}

// A typing slip in the spreader section after a start with switches and floats: a chain
// under an output whose Type names no spreading function. The chain is dropped with one
// line, the program starts normally (also the next time), and the display's lists hold
// nothing of the earlier configuration.
TEST_F(TrellidonConfiguration, AChainUnderAnUnknownOutputTypeCostsOneLineNotTheStart)
{
    const char* const lists[] = {"MomentarySwitches", "FloatNames", "PressureNames", "AutoRecallInputs"};
    WriteConfiguration(ReadFile(std::string(COREDATA_SOURCE_DIR) + "/XML/samples/modules.xml"));
    Start();
    EXPECT_NE(Kelvquin("string", "MomentarySwitches"), "\n");

    WriteConfiguration("<HardwareConfig>\n<Spreader>\n"
                       "<SpreaderOutput Type=\"AugerForward\"><ValveOutput Part=\"10-Port\" Module=\"1\" Output=\"1\""
                       " Name=\"Auger\"/></SpreaderOutput>\n"
                       "<SpreaderOutput Type=\"Prewett\"><SpreaderOutputChain Type=\"AugerForward\"/></SpreaderOutput>\n"
                       "</Spreader>\n</HardwareConfig>\n");
    for (int start = 2; start <= 3; ++start) {
        SCOPED_TRACE(start);
        const auto lines = Start();
        EXPECT_TRUE(Has(lines, "started"));
        EXPECT_TRUE(Texts(lines, LOG_CRIT).empty());
        EXPECT_EQ(ConfigurationErrors(lines),
                  (std::vector<std::string>{
                      "Spreader Output XML - Unknown Type: Prewett  LINE: 4",
                      "SpreaderOutputChain - Chain from usage 0 to usage 2 dropped: no proportional output  LINE: 4",
                      "ImplementSupervisor::Initialize - No implements defined!!!"}));
        EXPECT_EQ(Kelvquin("bool", "FatalSystemError"), "false\n");
        EXPECT_TRUE(recorder.Calls().empty()) << "the program did not fail";
        for (const char* list : lists)
            EXPECT_EQ(Kelvquin("string", list), "\n") << list;
    }
}

// Hub input 1 switches port 3 of the 10-port valve module 1.
const char* const HubAndTenPort =
    "<HardwareConfig>\n<Modules>\n<Hub><Input Number=\"1\" Type=\"State\">"
    "<ValveOutput Part=\"10-Port\" Module=\"1\" Output=\"3\" Name=\"X\"/></Input></Hub>\n"
    "<TenPort Module=\"1\" Name=\"Front\"/>\n</Modules>\n"
    "<Truck><J1939Status Type=\"J1939Reverse\"><NotInput Number=\"1\"/></J1939Status></Truck>\n"
    "<Logic><Not Number=\"1\"><HubOutput Output=\"2\"/></Not></Logic>\n"
    "</HardwareConfig>\n";

TEST_F(TrellidonConfiguration, AHubInputSwitchesAValvePortOfAModuleTheFileCreates)
{
    WriteConfiguration(HubAndTenPort);
    const auto lines = Start();

    EXPECT_TRUE(Has(lines, "XML: ... Completed"));
    EXPECT_TRUE(Texts(lines, LOG_CRIT).empty());
    for (const auto& error : Texts(lines, LOG_ERR))
        EXPECT_TRUE(error.find("XML") == std::string::npos && error.find("tag") == std::string::npos &&
                    error.find("Unknown") == std::string::npos)
            << "a configuration fault: " << error;
    EXPECT_EQ(Kelvquin("bool", "FatalSystemError"), "false\n");
    EXPECT_EQ(Kelvquin("bool", "J1939_GearEnabled"), "true\n") << "a known status switches the gear handling on";
    EXPECT_NE(Read("RegisteredDeviceList", "Devices").find("(3306417, 0, 1, 15, 2, \"Front\""), std::string::npos)
        << "the 10-port module is one of the devices, named: " << Read("RegisteredDeviceList", "Devices");
    EXPECT_NE(Read("ProportionalOutputMap", "SwitchOutputs").find("\"X\""), std::string::npos)
        << "the port is bound as a switch output: " << Read("ProportionalOutputMap", "SwitchOutputs");
}

// Frames of the simulated can0 as this process sees them.
class BusWatch {
public:
    explicit BusWatch(const std::string& simDir)
    {
        setenv("COREDATA_CAN_SIM_DIR", simDir.c_str(), 1);
        m_Device = std::make_unique<SimCanDevice>("can0");
        unsetenv("COREDATA_CAN_SIM_DIR");
    }
    void Send(unsigned id, std::vector<unsigned char> data)
    {
        can_frame frame{};
        frame.can_id = id;
        frame.can_dlc = static_cast<__u8>(data.size());
        std::copy(data.begin(), data.end(), frame.data);
        EXPECT_TRUE(m_Device->Write(frame));
    }
    // The data of the last frame with the id as "b0 b1 ..." in hex; empty while none came.
    std::string Last(unsigned id)
    {
        can_frame frame{};
        while (m_Device->Read(frame) == kit::Interfaces::CAN::ICanDevice::ReadResult::Frame) {
            std::string text;
            for (unsigned i = 0; i < frame.can_dlc && i < 8; ++i) {
                char byte[4];
                std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", frame.data[i]);
                text += byte;
            }
            m_Last[frame.can_id & CAN_EFF_MASK] = text;
        }
        const auto found = m_Last.find(id);
        return found == m_Last.end() ? std::string() : found->second;
    }

private:
    std::unique_ptr<SimCanDevice> m_Device;
    std::map<unsigned, std::string> m_Last;
};

// The first receive PDO of the 10-port module at its node: ports 1 to 4, two bytes each.
const unsigned PortsFrame = 0x200u + TenPortNode;

// Waits until the module is configured and its port frame flows, then sends each step's
// input frame until the port frame matches the step's; the port frames reached.
std::vector<std::string> PortsFollow(BusWatch& can0, const std::vector<Step>& steps)
{
    std::vector<std::string> ports;
    if (!WaitUntil([&] { return !can0.Last(PortsFrame).empty(); }, std::chrono::seconds(30))) {
        ADD_FAILURE() << "the module is not configured and started at its node id";
        return ports;
    }
    for (const Step& step : steps) {
        const std::regex pattern(step.ports);
        WaitUntil(
            [&] {
                can0.Send(step.id, step.data);
                return std::regex_match(can0.Last(PortsFrame), pattern);
            },
            std::chrono::seconds(10));
        ports.push_back(can0.Last(PortsFrame));
    }
    return ports;
}

// The program with the modules as nodes of their own process, the valve module fresh from
// the factory, and the dash key on; the port frames the steps reached.
std::vector<std::string> TrellidonConfiguration::RunSteps(const std::vector<std::string>& nodes,
                                                          const std::vector<Step>& steps)
{
    BusWatch can0(canDir.Path());
    std::vector<std::string> simulator{BuiltProgram("tools/canopen-node-sim/canopen-node-sim"), "--lss-at-once",
                                       "sim:can0", "factory:kind=10port:serial=77"};
    simulator.insert(simulator.end(), nodes.begin(), nodes.end());
    BackgroundProcess simulated(simulator, {{"COREDATA_CAN_SIM_DIR", canDir.Path()}});
    // The key line reads inverted: low is on.
    RunProcess({"mkdir", "-p", recorder.Root() + "/sys/class/gpio/gpio106"});
    WriteFile(recorder.Root() + "/sys/class/gpio/gpio106/value", "0\n");
    std::vector<std::string> ports;
    const auto lines = Start([&] { ports = PortsFollow(can0, steps); });
    EXPECT_TRUE(Texts(lines, LOG_CRIT).empty());
    EXPECT_EQ(Kelvquin("bool", "FatalSystemError"), "false\n");
    EXPECT_TRUE(recorder.Calls().empty());
    return ports;
}

const std::string PortsOff = "00 00 00 00 00 00 00 00";

// The program configures the module, and then the hub's input frame switches the bound
// port (3) in the frame the program sends the module.
TEST_F(TrellidonConfiguration, TheHubInputFrameSwitchesTheValvePortOfTheModuleOnTheBus)
{
    WriteConfiguration(HubAndTenPort);
    const std::string port3On = "00 00 00 00 FF 03 00 00";
    // Input 1 at 9 V, at 0 V and at 9 V again.
    const unsigned hubInputs = 0x180u + 6;
    const std::vector<Step> steps{{hubInputs, {0, 1, 0, 0, 0, 0, 0, 0}, port3On},
                                  {hubInputs, {0, 0, 0, 0, 0, 0, 0, 0}, PortsOff},
                                  {hubInputs, {0, 1, 0, 0, 0, 0, 0, 0}, port3On}};
    EXPECT_EQ(RunSteps({"6:kind=hub"}, steps), (std::vector<std::string>{port3On, PortsOff, port3On}));
}

// A joystick module fresh from the factory too: moving its first joystick forward opens
// the valve port (1) of its movement in proportion, and centring it closes the port.
TEST_F(TrellidonConfiguration, TheJoystickAxisFrameMovesTheValvePortOfItsMovementOnTheBus)
{
    WriteConfiguration("<HardwareConfig>\n<Modules>\n<TZLR Module=\"1\" Name=\"Cab\">"
                       "<Joystick Number=\"1\" Type=\"FB\"><MainFunction Name=\"Plow\"><Forward Name=\"Raise\">"
                       "<ValveOutput Part=\"10-Port\" Module=\"1\" Output=\"1\" Name=\"Plow raise\"/></Forward>"
                       "</MainFunction></Joystick></TZLR>\n"
                       "<TenPort Module=\"1\" Name=\"Front\"/>\n</Modules>\n</HardwareConfig>\n");
    // Both axes of joystick 1 (bytes 4 to 7, low byte first) fully deflected, then centred.
    const unsigned joystickInputs = 0x180u + 11;
    const std::string port1Open = "(?!00 00)[0-9A-F]{2} [0-9A-F]{2} 00 00 00 00 00 00";
    const std::vector<Step> steps{{joystickInputs, {0, 0, 0, 0, 0xFF, 0x7F, 0xFF, 0x7F}, port1Open},
                                  {joystickInputs, {0, 0, 0, 0, 0, 0, 0, 0}, PortsOff}};
    const auto ports = RunSteps({"factory:kind=tzlr:serial=88"}, steps);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_NE(ports[0].substr(0, 5), "00 00") << "port 1 opens: " << ports[0];
    EXPECT_EQ(ports[0].substr(5), " 00 00 00 00 00 00") << "the other ports stay closed";
    EXPECT_EQ(ports[1], PortsOff);
}

// The sample without its TZLR joystick controller, and with header bar 7 fed by the
// reverse gear through a NOT gate.
std::string ReducedSample()
{
    std::string text = ReadFile(std::string(COREDATA_SOURCE_DIR) + "/XML/samples/system.xml");
    const auto begin = text.find("    <TZLR ");
    const auto end = text.find("</TZLR>\n");
    text.erase(begin, end + std::string("</TZLR>\n").size() - begin);
    text.replace(text.find("  </Spreader>"), 0, "    <HeaderBar Number=\"7\"/>\n");
    text.replace(text.find("  </Logic>"), 0, "    <Not Number=\"2\"><HeaderBarInput Number=\"7\"/></Not>\n");
    text.replace(text.find("  </Truck>"), 0,
                 "    <J1939Status Type=\"J1939Reverse\"><NotInput Number=\"2\"/></J1939Status>\n");
    return text;
}

TEST_F(TrellidonConfiguration, TheReducedSampleBuildsItsSpreaderAndImplements)
{
    WriteConfiguration(ReducedSample());
    std::vector<std::string> warningSeven;
    const auto lines = Start([&] {
        warningSeven.push_back(Kelvquin("bool", "XMLWarning_7"));
        for (const char* reverse : {"true", "false"}) {
            EXPECT_TRUE(KelvquinSet("bool", "J1939_ReverseActive", reverse));
            const std::string expected = std::string(reverse) == "true" ? "false\n" : "true\n";
            WaitUntil([&] { return Kelvquin("bool", "XMLWarning_7") == expected; }, std::chrono::seconds(5));
            warningSeven.push_back(Kelvquin("bool", "XMLWarning_7"));
        }
    });

    EXPECT_TRUE(Has(lines, "XML: ... Completed"));
    EXPECT_TRUE(Texts(lines, LOG_CRIT).empty());
    EXPECT_EQ(ConfigurationErrors(lines), (std::vector<std::string>{}));
    EXPECT_EQ(Kelvquin("bool", "FatalSystemError"), "false\n");

    for (const char* contains : {"XMLConfig_ContainsGranular", "XMLConfig_ContainsPrewet", "XMLConfig_ContainsSpinner",
                                 "XMLConfig_ContainsCrossAuger", "XMLConfig_ContainsTowPlowGranular",
                                 "XMLConfig_ContainsDirectionalSpinner"})
        EXPECT_EQ(Kelvquin("bool", contains), "true\n") << contains;
    EXPECT_EQ(Kelvquin("bool", "XMLConfig_ContainsDirect"), "false\n");
    for (const char* warning : {"XMLWarning_3", "XMLWarning_4", "XMLWarning_5", "XMLWarning_6"})
        EXPECT_NE(Kelvquin("bool", warning).find("e\n"), std::string::npos) << warning << " exists";
    EXPECT_EQ(warningSeven, (std::vector<std::string>{"true\n", "false\n", "true\n"}))
        << "the reverse gear reaches header bar 7 through the NOT gate";

    // Switch outputs: the hub input's beacon, the OR gate's beeper, the reverse lamp and
    // the spreader lamp; on/off outputs: the implement lamp, the gate and the spinner.
    const std::string switches = Read("ProportionalOutputMap", "SwitchOutputs");
    for (const char* name : {"\"Beacon\"", "\"Warning Beeper\"", "\"Reverse Lamp\"", "\"Spreader Lamp\"", "\"Lock Valve\""})
        EXPECT_NE(switches.find(name), std::string::npos) << name << " in " << switches;
    EXPECT_EQ(switches.find("Tailgate"), std::string::npos) << "no output of the removed joystick controller: " << switches;
    const std::string onOff = Read("ProportionalOutputMap", "OnOffOutputs");
    for (const char* name : {"\"Front Implement Lamp\"", "\"Gate Up\"", "\"Spinner Left\""})
        EXPECT_NE(onOff.find(name), std::string::npos) << name << " in " << onOff;
    EXPECT_NE(Read("ProportionalOutputMap", "AugerForwardOutputs").find("\"Auger\""), std::string::npos);
    const std::string sensors = Read("LinearAnalogSensorInfoList", "Config_LinearAnalogSensors_V");
    EXPECT_NE(sensors.find("SENSOR 1"), std::string::npos) << sensors;
    EXPECT_EQ(sensors.find("SENSOR 2"), std::string::npos) << "one entry per configured sensor: " << sensors;
}

} // namespace
