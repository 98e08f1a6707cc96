#include "StoreClient.h"

#include "support/Kelvquin.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <csignal>
#include <fstream>
#include <syslog.h>

namespace {

using namespace coredata::test;
using namespace coredata::test::server;
using W = WireArg;

std::vector<LogLine> Parsed(LogListener& logs)
{
    std::vector<LogLine> lines;
    for (const auto& raw : logs.Lines())
        lines.push_back(ParseSyslogLine(raw));
    return lines;
}

TEST(ServerLife, WithoutABusTheFrameReportsAndExits255)
{
    KelvquinRecorder recorder;
    TempDir dir;
    LogListener logs(dir.File("log.sock"));
    ProcessResult r = RunProcess({QuindeladProcess::Program()}, {{"COREDATA_BUS_ADDRESS", "unix:path=" + dir.File("no-bus")},
                                                                 {"COREDATA_ROOT", recorder.Root()},
                                                                 {"COREDATA_LOG_SOCKET", logs.SocketPath()}});
    EXPECT_EQ(r.exitStatus, 255);
    auto lines = Parsed(logs);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].priority, LOG_DAEMON | LOG_CRIT);
    EXPECT_EQ(lines[0].text.rfind("Unhandled exception \"DBus::Error\"\n  what(): ", 0), 0u) << lines[0].text;
    EXPECT_EQ(recorder.Calls(), std::vector<std::string>{"set bool FatalSystemError 1"});
}

// The second server waits in the name's queue, says so, and the first one
// goes on answering every call to the name.
TEST_F(ServerTest, SecondServerIsQueuedWhileTheFirstServes)
{
    ASSERT_FALSE(store.Declare("Int32", "Owner", W::Int32(1)).error);
    QuindeladProcess second(bus.Address());
    auto lines = Parsed(second.Logs());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].priority, LOG_DAEMON | LOG_ERR);
    EXPECT_EQ(lines[0].text,
              "Service name com.quillanverto.CoreData is owned by another connection; this server waits in its queue");
    EXPECT_EQ(lines[1].priority, LOG_DAEMON | LOG_NOTICE);
    EXPECT_EQ(lines[1].text, "started");
    for (const auto& line : Parsed(server.Logs()))
        EXPECT_NE(line.priority, LOG_DAEMON | LOG_ERR) << line.text;

    EXPECT_EQ(store.Read("Int32", "Owner").args, std::vector<std::string>{"1"});
    ASSERT_FALSE(store.Write("Int32", "Owner", {W::Int32(2)}).error);
    EXPECT_EQ(store.Read("Int32", "Owner").args, std::vector<std::string>{"2"});
    EXPECT_TRUE(second.Process().Running());

    // When the first one ends, the queued one takes the name, with no items.
    server.Process().Kill(SIGTERM);
    server.Process().Wait();
    EXPECT_TRUE(WaitUntil([&] { return !store.Ping().error; }));
    EXPECT_TRUE(store.Read("Int32", "Owner").error);
}

// The bus ends (its daemon stopped): the server ends with it, as every program on the bus
// does, and says why; no client could reach its items again.
TEST_F(ServerTest, TheEndOfTheBusEndsTheServer)
{
    bus.Stop();
    // It ends within milliseconds; the bound allows for a loaded machine, while a server
    // that outlives its bus fails the test within a minute.
    EXPECT_EQ(server.Process().Wait(std::chrono::seconds(30)), 1) << "quindelad outlived its bus";
    EXPECT_TRUE(server.Logs().WaitFor("The connection to the bus is lost: quindelad ends", 5000));
}

// Ends a daemonised server found through its pid file, once it is written.
struct DaemonStopper {
    std::string pidFile;
    ~DaemonStopper()
    {
        std::string cmdline;
        bool found = WaitUntil([&] {
            std::string pid = FileExists(pidFile) ? ReadFile(pidFile) : "";
            cmdline = pid.empty() ? "" : ReadFile("/proc/" + pid + "/cmdline");
            return cmdline.find("quindelad") != std::string::npos;
        }, std::chrono::milliseconds(ProgramStartLimitMs));
        if (found)
            kill(std::stoi(ReadFile(pidFile)), SIGTERM);
    }
};

TEST(ServerLife, LaunchReturnsOnlyOnceTheNameIsServed)
{
    DBusDaemon bus;
    TempDir dir;
    LogListener logs(dir.File("log.sock"));
    const std::string pidFile = dir.File("quindelad.pid");
    ProcessResult launch = RunProcess({QuindeladProcess::Program(), "--pidfile", pidFile},
                                      {{"COREDATA_BUS_ADDRESS", bus.Address()},
                                       {"COREDATA_ROOT", dir.Path()},
                                       {"COREDATA_LOG_SOCKET", logs.SocketPath()}});
    ASSERT_EQ(launch.exitStatus, 0);
    // The detached server writes its pid file after the launcher has returned.
    DaemonStopper stop{pidFile};

    // No waiting: the name is owned and the control object answers.
    StoreClient client(bus.Address());
    BusReply owner = client.client.Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "GetNameOwner", {W::String(Service)});
    EXPECT_FALSE(owner.error) << owner.errorMessage;
    ASSERT_FALSE(client.Declare("Double", "Early", W::Double(2.5)).error);
    EXPECT_EQ(client.Read("Double", "Early").args, std::vector<std::string>{"2.5"});
    EXPECT_TRUE(logs.WaitFor("started", ProgramStartLimitMs));
}

TEST_F(ServerTest, ItemOutlivesTheClientThatDeclaredIt)
{
    {
        StoreClient declarer(bus.Address());
        ASSERT_FALSE(declarer.Declare("String", "Left", W::String("before")).error);
    }
    StoreClient later(bus.Address());
    EXPECT_EQ(later.Read("String", "Left").args, std::vector<std::string>{"\"before\""});
    ASSERT_FALSE(later.Write("String", "Left", {W::String("after")}).error);
    EXPECT_EQ(store.Read("String", "Left").args, std::vector<std::string>{"\"after\""});
}

// The command lines a user types with dbus-send.
TEST_F(ServerTest, DbusSendDeclaresWritesAndReads)
{
    auto send = [&](const std::string& path, const std::string& method, std::vector<std::string> args) {
        std::vector<std::string> argv{"dbus-send", "--bus=" + bus.Address(), "--print-reply",
                                      "--dest=com.quillanverto.CoreData", path, method};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProcess(argv);
    };
    ProcessResult declared = send("/com/quillanverto/CoreData/Control",
                                  "com.quillanverto.CoreData.ServerControl.DeclareInt32Datum", {"string:Speed", "int32:5"});
    EXPECT_EQ(declared.exitStatus, 0) << declared.err;
    ProcessResult written =
        send("/com/quillanverto/CoreData/Datum/Speed", "com.quillanverto.CoreData.Int32Datum.Write", {"int32:7"});
    EXPECT_EQ(written.exitStatus, 0) << written.err;
    ProcessResult read = send("/com/quillanverto/CoreData/Datum/Speed", "com.quillanverto.CoreData.Int32Datum.Read", {});
    EXPECT_EQ(read.exitStatus, 0) << read.err;
    EXPECT_NE(read.out.find("int32 7"), std::string::npos) << read.out;
}

} // namespace
