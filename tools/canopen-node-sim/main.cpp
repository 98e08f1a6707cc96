// Simulates CANopen nodes on a CAN bus (the simulated bus above all) for the control
// program, its tests and the demo; with a vehicle bus and the valve modules' motors it
// plays a whole truck.
//
//   canopen-node-sim [--script <file>|-] [--lss-at-once] [--vehicle <device>] [--speed <km/h>]
//                    [--plant-gain <g>] [--valve-full-scale <n>] [--items] <device> [<node>...]
//
// A node is written <id>[:cia301|:high][:product=<n>][:serial=<n>][:kind=<module>][:fw=<n>]
// [:fb=<ms>][:refuse=<index>[.<sub>][@<abort code>]];
// the id "factory" puts a device of the kind at the kind's factory default node id,
// which several such devices may share until LSS gives them ids of their own (taken at
// the next NMT reset, or with --lss-at-once when the master switches back to waiting);
// a kind (hub, 20port, 10port, direct, rx27, tzlr, varkstell, grip, oi, simulator) makes
// the node stand for that module: its
// identity, index order and start-up objects, firmware version fw (default 20), the
// decoded process data it receives printed on standard output (a valve port also as
// its duty), and its process data
// scripted by signal ("[<ms>] 6.BatteryVoltage_V=12.5"). Without nodes the three every
// truck has are simulated: hub 6, operator interface 16, simulator 20. The
// script (a file, or standard input for "-") holds lines "[<ms>] <id>#<data>" in the
// cansend form, each sent that many milliseconds after it is read (EMCY, PDOs, ...),
// and lines "[<ms>] speed=<km/h>" and "[<ms>] gain=<g>" that change the truck then.
// refuse makes the node answer every transfer of that one object (index in hexadecimal,
// sub-index 0 unless given) with the abort code (0x06020000 unless given; 0: no answer
// at all), as a node that lacks an object its configuration writes.
//
// Each valve module (20port, 10port, direct) drives a motor with each of its ports 1 to
// 3, port k counting into its feedback FB k: pulses/s = gain x duty/100 x 500 RPM x 50
// pulses/rev / 60 after a lag of 0.3 s, duty % = port word / full scale x 100 (full
// scale 1023, the 10-bit duty word the control program sends, unless
// --valve-full-scale; held to 0..100). Every 100 ms (every fb ms when the node has that
// option, 1 to 60000) a started module sends the PDOs with its counters; a module
// entering operation sends every PDO scripted or sent so far, its counters as they stand
// then (the motors coast down while it is not started), never a stale frame of before a
// reset or a stop. --plant-gain sets the gain (0.8 unless given).
// --vehicle opens a second bus on which the engine sends the wheel-based speed (CCVS1)
// every 100 ms, --speed km/h (0 unless given). --items connects to the data store
// (COREDATA_BUS_ADDRESS) and follows the items "TruckSim_Speed_KPH" and
// "TruckSim_PlantGain", declared with the values above unless the store has them; if
// the store goes away the truck goes on with the last values.
// Stops on SIGINT or SIGTERM.

#include "CAN/Interfaces/ICanDevice.h"
#include "CAN/LinCAN.h"
#include "CoreData/DBus/Factory.h"
#include "CoreData/DBus/MainLoop.h"
#include "CoreData/DBus/Watch.h"
#include "kit/Settings.h"
#include "tools/canopen-node-sim/J1939Vehicle.h"
#include "tools/canopen-node-sim/ModuleProfiles.h"
#include "tools/canopen-node-sim/NodeSimulator.h"
#include "tools/canopen-node-sim/TruckItems.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>
#include <utility>
#include <vector>

using canopensim::IndexOrder;
using canopensim::NodeSimulator;
using canopensim::TruckSettings;

namespace {

// The reason on a line of its own, then the usage.
void Usage(const char* program, const std::string& reason = "")
{
    if (!reason.empty())
        std::fprintf(stderr, "%s: %s\n", program, reason.c_str());
    std::fprintf(stderr,
                 "usage: %s [--script <file>|-] [--lss-at-once] [--vehicle <device>] [--speed <km/h>] "
                 "[--plant-gain <g>] [--valve-full-scale <n>] [--items] <device> "
                 "[<id>|factory[:cia301|:high][:product=<n>][:serial=<n>][:kind=<module>][:fw=<n>][:fb=<ms>]"
                 "[:refuse=<index>[.<sub>][@<abort code>]]...]\n"
                 "  for example: %s sim:can0 9 6:cia301:serial=1234 factory:kind=10port:serial=77\n"
                 "  a truck:     %s --vehicle sim:can1 --speed 36 --items sim:can0 6:kind=hub 15:kind=10port\n",
                 program, program, program);
}

bool ParseNumber(const std::string& text, unsigned long limit, unsigned long& value)
{
    if (text.empty() || text[0] == '-')
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text.c_str(), &end, 0);
    return errno == 0 && *end == '\0' && value <= limit;
}

// "<index>[.<sub>][@<abort code>]": the index in hexadecimal, the others as C numbers.
bool ParseRefused(const std::string& text, canopensim::NodeFaults::RefusedObject& refused)
{
    const std::size_t at = text.find('@');
    const std::string object = text.substr(0, at);
    const std::size_t dot = object.find('.');
    unsigned long index = 0, subIndex = 0, code = refused.abortCode;
    if (!ParseNumber("0x" + object.substr(0, dot), 0xFFFF, index) ||
        (dot != std::string::npos && !ParseNumber(object.substr(dot + 1), 0xFF, subIndex)) ||
        (at != std::string::npos && !ParseNumber(text.substr(at + 1), 0xFFFFFFFFul, code)))
        return false;
    refused.index = static_cast<std::uint16_t>(index);
    refused.subIndex = static_cast<std::uint8_t>(subIndex);
    refused.abortCode = static_cast<std::uint32_t>(code);
    return true;
}

// The bus over the device; std::runtime_error "cannot open <device>: <why>" when the
// device cannot be opened.
std::shared_ptr<LinCAN> OpenBus(const std::string& device)
{
    std::unique_ptr<kit::Interfaces::CAN::ICanDevice> opened;
    try {
        opened = kit::Interfaces::CAN::ICanDevice::Open(device);
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot open " + device + ": " + e.what());
    }
    return std::make_shared<LinCAN>(device, std::move(opened));
}

// Why a node option was not taken: a kind that is none of the modules, a value that is
// not what the option takes, or a word that is no option.
std::string RefusedNodeOption(const std::string& option)
{
    const std::string name = option.substr(0, option.find('='));
    const std::string value = option.find('=') == std::string::npos ? "" : option.substr(option.find('=') + 1);
    if (name == "kind") {
        std::string kinds;
        for (const canopensim::ModuleProfile& profile : canopensim::ModuleProfiles())
            kinds += std::string(kinds.empty() ? "" : ", ") + profile.name;
        return "unknown kind \"" + value + "\" (" + kinds + ")";
    }
    static const struct {
        const char* name;
        const char* takes;
    } valued[] = {{"product", "a number 0 to 4294967295"},
                  {"serial", "a number 0 to 4294967295"},
                  {"fw", "a number 0 to 255"},
                  {"fb", "a feedback period of 1 to 60000 ms"},
                  {"refuse", "<index>[.<sub>][@<abort code>], the index in hexadecimal, the sub-index 0 to 255"}};
    for (const auto& known : valued)
        if (name == known.name && option.size() > name.size())
            return name + "= takes " + known.takes + ", not \"" + value + "\"";
    return "unknown option \"" + option + "\"";
}

// "<id>[:option]..." onto the simulator; false with the reason on a bad text.
bool AddNode(NodeSimulator& simulator, const std::string& text, std::string& error)
{
    std::vector<std::string> parts;
    std::istringstream split(text);
    for (std::string part; std::getline(split, part, ':');)
        parts.push_back(part);
    unsigned long id = 0, product = 0, serial = 0, firmware = 20, feedbackMs = 0;
    const canopensim::ModuleProfile* profile = nullptr;
    std::optional<canopensim::NodeFaults::RefusedObject> refused;
    const bool factory = !parts.empty() && parts[0] == "factory";
    if (parts.empty() || (!factory && (!ParseNumber(parts[0], 127, id) || id < 1))) {
        error = "\"" + text + "\": the node id must be 1 to 127";
        return false;
    }
    IndexOrder order = IndexOrder::HighByteFirst;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string& option = parts[i];
        if (option == "cia301")
            order = IndexOrder::CiA301;
        else if (option == "high")
            order = IndexOrder::HighByteFirst;
        else if (option.rfind("product=", 0) == 0 && ParseNumber(option.substr(8), 0xFFFFFFFFul, product))
            continue;
        else if (option.rfind("serial=", 0) == 0 && ParseNumber(option.substr(7), 0xFFFFFFFFul, serial))
            continue;
        else if (option.rfind("fw=", 0) == 0 && ParseNumber(option.substr(3), 255, firmware))
            continue;
        else if (option.rfind("fb=", 0) == 0 && ParseNumber(option.substr(3), 60000, feedbackMs) && feedbackMs >= 1)
            continue;
        else if (option.rfind("kind=", 0) == 0 && (profile = canopensim::FindProfile(option.substr(5))))
            continue;
        else if (option.rfind("refuse=", 0) == 0 &&
                 ParseRefused(option.substr(7), refused.emplace(canopensim::NodeFaults::RefusedObject{})))
            continue;
        else {
            error = "\"" + text + "\": " + RefusedNodeOption(option);
            return false;
        }
    }
    if (factory && !profile) {
        error = "\"" + text + "\": a factory device needs a kind";
        return false;
    }
    try {
        canopensim::SimulatedNode& node =
            factory   ? simulator.AddFactoryModule(*profile, static_cast<unsigned>(firmware), static_cast<std::uint32_t>(serial))
            : profile ? simulator.AddModule(*profile, static_cast<unsigned char>(id), static_cast<unsigned>(firmware),
                                            static_cast<std::uint32_t>(serial))
                      : simulator.AddNode(static_cast<unsigned char>(id), order, static_cast<std::uint32_t>(product),
                                          static_cast<std::uint32_t>(serial));
        node.Faults().refused = refused;
        if (feedbackMs > 0)
            simulator.SetFeedbackPeriod(static_cast<int>(feedbackMs));
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string script, vehicleDevice;
    bool lssAtOnce = false, withItems = false;
    TruckSettings truck;
    int next = 1;
    for (; next < argc && std::string(argv[next]).rfind("--", 0) == 0; ++next) {
        const std::string option = argv[next];
        const bool valued = next + 1 < argc;
        std::string error;
        unsigned long fullScale = 0;
        if (option == "--lss-at-once") {
            lssAtOnce = true;
        } else if (option == "--items") {
            withItems = true;
        } else if (option == "--script" && valued) {
            script = argv[++next];
        } else if (option == "--vehicle" && valued) {
            vehicleDevice = argv[++next];
        } else if ((option == "--speed" || option == "--plant-gain") && valued) {
            const std::string setting = option == "--speed" ? "speed" : "gain";
            double value = 0.0;
            if (!TruckSettings::Parse(setting, argv[++next], value, error) || !truck.Set(setting, value, error)) {
                std::fprintf(stderr, "%s: %s: %s\n", argv[0], option.c_str(), error.c_str());
                return 1;
            }
        } else if (option == "--valve-full-scale" && valued) {
            if (!ParseNumber(argv[++next], 65535, fullScale) || fullScale < 1) {
                std::fprintf(stderr, "%s: --valve-full-scale: \"%s\" is not a number 1 to 65535\n", argv[0],
                             argv[next]);
                return 1;
            }
            truck.valveFullScale = static_cast<double>(fullScale);
        } else {
            const bool takesValue = option == "--script" || option == "--vehicle" || option == "--speed" ||
                                    option == "--plant-gain" || option == "--valve-full-scale";
            Usage(argv[0], takesValue ? option + " needs a value" : "unknown option \"" + option + "\"");
            return 1;
        }
    }
    if (next >= argc) {
        Usage(argv[0], "no device");
        return 1;
    }
    const std::string device = argv[next++];

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    const int signals = signalfd(-1, &stop, SFD_CLOEXEC);

    CoreData::DBus::MainLoop loop;
    ::DBus::default_dispatcher = &loop;
    int status = 0;
    try {
        auto bus = OpenBus(device);
        NodeSimulator simulator([bus](const CanMessage& frame) { bus->Send(frame); });
        simulator.Truck() = truck;
        simulator.SetLssTakesIdAtOnce(lssAtOnce);
        simulator.SetPrinter([](const std::string& text) {
            std::printf("%s\n", text.c_str());
            std::fflush(stdout);
        });
        std::string error;
        for (; next < argc; ++next) {
            if (argv[next][0] == '-') {
                Usage(argv[0], "\"" + std::string(argv[next]) + "\" after the device " + device +
                                   ": options come before the device, nodes after it");
                return 1;
            }
            if (!AddNode(simulator, argv[next], error)) {
                std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
                return 1;
            }
        }
        bool anyNode = false;
        for (unsigned id = 1; id <= 127; ++id)
            anyNode = anyNode || simulator.Node(static_cast<unsigned char>(id));
        if (!anyNode)
            simulator.AddDefaultNodes();

        auto scriptLine = [&](const std::string& line, int number) {
            std::string reason;
            if (!simulator.ScheduleLine(line, reason))
                std::fprintf(stderr, "%s: script line %d skipped: %s\n", argv[0], number, reason.c_str());
        };
        int lineNumber = 0;
        if (!script.empty() && script != "-") {
            std::ifstream file(script);
            if (!file) {
                std::fprintf(stderr, "%s: cannot read the script %s\n", argv[0], script.c_str());
                return 1;
            }
            for (std::string line; std::getline(file, line);)
                scriptLine(line, ++lineNumber);
        }
        std::shared_ptr<CoreData::IWatch> input;
        std::string pending;
        if (script == "-") {
            input = CoreData::DBus::Watch::Create(STDIN_FILENO);
            input->handler = [&](CoreData::IWatch& watch) {
                char buffer[4096];
                const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
                if (got <= 0) {
                    watch.SetEnabled(false); // end of the script: the nodes go on
                    return;
                }
                pending.append(buffer, static_cast<std::size_t>(got));
                for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
                    scriptLine(pending.substr(0, end), ++lineNumber);
            };
        }

        bus->OnReady = [&] {
            CanMessage frame;
            while (bus->Receive(frame))
                simulator.HandleFrame(frame);
        };
        std::shared_ptr<LinCAN> vehicleBus;
        std::unique_ptr<canopensim::J1939Vehicle> vehicle;
        if (!vehicleDevice.empty()) {
            vehicleBus = OpenBus(vehicleDevice);
            vehicleBus->OnReady = [&vehicleBus] {
                CanMessage frame; // what others send on the vehicle bus is of no interest
                while (vehicleBus->Receive(frame)) {
                }
            };
            vehicle = std::make_unique<canopensim::J1939Vehicle>(
                [&vehicleBus](const CanMessage& frame) { vehicleBus->Send(frame); },
                [&simulator] { return simulator.Truck().speedKph; });
        }
        // The connection goes with the factory, before the loop.
        std::unique_ptr<CoreData::DBus::Factory<CoreData::FactoryCache>> store;
        std::unique_ptr<canopensim::TruckItems> items;
        if (withItems) {
            ::DBus::_init_threading();
            try {
                store = std::make_unique<CoreData::DBus::Factory<CoreData::FactoryCache>>();
            } catch (const CoreData::Factory::ConnectionError&) {
                std::fprintf(stderr,
                             "%s: --items: cannot connect to the data store's bus at %s; start the system first, or "
                             "export COREDATA_BUS_ADDRESS as the running system has it (scripts/run prints it)\n",
                             argv[0], kit::Settings::BusAddress().c_str());
                return 1;
            }
            auto report = [&argv](const std::string& text) { std::fprintf(stderr, "%s: %s\n", argv[0], text.c_str()); };
            items = std::make_unique<canopensim::TruckItems>(*store, simulator.Truck(), report);
        }
        auto stopWatch = CoreData::DBus::Watch::Create(signals);
        stopWatch->handler = [&](CoreData::IWatch& watch) {
            watch.SetEnabled(false);
            loop.leave();
        };

        simulator.BootAll();
        std::fprintf(stderr, "%s: simulating CANopen nodes on %s\n", argv[0], device.c_str());
        loop.enter();
        bus->OnReady = [] {};
        if (vehicleBus)
            vehicleBus->OnReady = [] {};
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        status = 1;
    }
    ::DBus::default_dispatcher = nullptr;
    close(signals);
    return status;
}
