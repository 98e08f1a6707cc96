// Every program that stops on a failure tells the shell that started it why, in exactly
// one line on standard error, and ends with a non-zero status. The programs on the
// application frame then run the fatal-error client at the root; what that client (or
// the shell, when there is none) says goes to the log, never to the shell as a second
// line. Each stop runs with the real client at the root and with none.
#include "support/Kelvquin.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace coredata::test;
using ::testing::EndsWith;
using ::testing::StartsWith;

// Where a stop happens: the root, the bus address nobody listens at, the program's path.
struct Place {
    std::string root;
    std::string bus;
    std::string program;
};

// The line of a program on the frame, as the frame writes it.
std::string FrameLine(const Place& at, const std::string& name, const std::string& failure)
{
    return name + ": stopped by an unhandled exception " + failure + " (COREDATA_BUS_ADDRESS=" + at.bus +
           ", COREDATA_ROOT=" + at.root + ")\n";
}

struct Stop {
    const char* program; // below the build folder
    std::vector<std::string> args;
    bool store;  // the root holds the demo store
    bool onFrame; // stops through the application frame, which runs the fatal-error client
    std::function<std::string(const Place&)> line;
};

const std::string NoBus = "\"CoreData::Factory::ConnectionError\": Connecting to to DBus bus";

// What kelvquin says without a bus, the fatal-error client included.
std::string KelvquinWithoutBus(const Place& at)
{
    return "kelvquin: cannot connect to the data store's bus at " + at.bus +
           "; export COREDATA_BUS_ADDRESS and COREDATA_ROOT as the running system has them (scripts/run prints both)";
}

const Stop Stops[] = {
    {"persistence/hoarvend", {"--no-daemon"}, true, true,
     [](const Place& at) { return FrameLine(at, "hoarvend", NoBus); }},
    {"persistence/hoarvend", {"--no-daemon"}, false, true,
     [](const Place& at) {
         return FrameLine(at, "hoarvend",
                          "\"std::runtime_error\": No store at " + at.root +
                              "/8350/etc/config.db: there is no such file, and hoarvend makes none");
     }},
    {"server/quindelad", {"--no-daemon"}, false, true,
     [](const Place& at) {
         return FrameLine(at, "quindelad",
                          "\"DBus::Error\": Failed to connect to socket " + at.bus.substr(at.bus.find('=') + 1) +
                              ": No such file or directory");
     }},
    {"app/Trellidon", {"--no-daemon"}, true, true, [](const Place& at) { return FrameLine(at, "Trellidon", NoBus); }},
    {"tools/kelvquin/kelvquin", {"get", "bool", "FatalSystemError"}, false, false,
     [](const Place& at) { return KelvquinWithoutBus(at) + "\n"; }},
    {"tools/canopen-node-sim/canopen-node-sim", {"--items", "sim:can0"}, false, false,
     [](const Place& at) {
         return at.program + ": --items: cannot connect to the data store's bus at " + at.bus +
                "; start the system first, or export COREDATA_BUS_ADDRESS as the running system has it (scripts/run "
                "prints it)\n";
     }},
};

struct Row {
    std::string name;
    const Stop* stop;
    bool realClient; // the built kelvquin at "/8350/rc/kelvquin", else nothing there
};
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::vector<Row> Rows()
{
    const char* const names[] = {"HoarvendWithoutBus", "HoarvendWithoutStore", "QuindeladWithoutBus",
                                 "TrellidonWithoutBus", "KelvquinWithoutBus", "NodeSimItemsWithoutBus"};
    static_assert(std::size(names) == std::size(Stops));
    std::vector<Row> rows;
    for (std::size_t i = 0; i < std::size(Stops); ++i) {
        rows.push_back({std::string(names[i]) + "_RealClient", &Stops[i], true});
        rows.push_back({std::string(names[i]) + "_NoClient", &Stops[i], false});
    }
    return rows;
}

class ProgramStops : public ::testing::TestWithParam<Row> {};

TEST_P(ProgramStops, SayWhyInOneLineOnStandardError)
{
    const Stop& stop = *GetParam().stop;
    TempDir root;
    TempDir dir;
    const Place at{root.Path(), "unix:path=" + dir.File("no-bus"), BuiltProgram(stop.program)};
    if (stop.store)
        MakeStore(root.Path(), {"persistence/demo-store.sql"});
    const std::string client = root.File("8350/rc/kelvquin");
    if (GetParam().realClient) {
        std::filesystem::create_directories(root.File("8350/rc"));
        std::filesystem::create_symlink(BuiltProgram("tools/kelvquin/kelvquin"), client);
    }
    LogListener logs(dir.File("log.sock"));
    std::vector<std::string> argv{at.program};
    argv.insert(argv.end(), stop.args.begin(), stop.args.end());
    const ProcessResult result = RunProcess(argv, {{"COREDATA_ROOT", at.root},
                                                   {"COREDATA_BUS_ADDRESS", at.bus},
                                                   {"COREDATA_LOG_SOCKET", logs.SocketPath()},
                                                   {"COREDATA_CAN_SIM_DIR", dir.File("can")}});

    EXPECT_EQ(result.signal, 0);
    EXPECT_NE(result.exitStatus, 0);
    EXPECT_EQ(result.err, stop.line(at));
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    if (!stop.onFrame)
        return;
    EXPECT_EQ(result.exitStatus, 255);
    // The client's failure is in the log, with what it said.
    const std::string flag = "The fatal-error flag \"FatalSystemError\" could not be written: the client ended with ";
    std::vector<std::string> flagLines;
    for (const auto& raw : logs.Lines())
        if (ParseSyslogLine(raw).text.rfind(flag, 0) == 0)
            flagLines.push_back(ParseSyslogLine(raw).text);
    ASSERT_EQ(flagLines.size(), 1u);
    if (GetParam().realClient) {
        EXPECT_EQ(flagLines[0], flag + "status 1: " + KelvquinWithoutBus(at));
    } else {
        EXPECT_THAT(flagLines[0], StartsWith(flag + "status 127: "));
        EXPECT_THAT(flagLines[0], EndsWith(client + ": not found"));
    }
    // A stop leaves no empty store behind for the next start to take for one.
    EXPECT_EQ(FileExists(root.File("8350/etc/config.db")), stop.store);
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramStops, ::testing::ValuesIn(Rows()),
                         [](const auto& info) { return info.param.name; });

} // namespace
