/*
 * Runs the probe program as a child process against a fresh bus daemon and server for each test.
 * Each test checks the probe's standard output lines, and some also check the bus traffic recorded
 * by BusMonitor or the log lines received by LogListener. The fixture's members are built in
 * declaration order: the temp dir and daemon come first, because the server and the raw client use
 * the daemon's address. RunProbe gives every child the daemon's address and the temp dir as
 * COREDATA_ROOT unless the test supplies its own values.
 */
#include "BusMonitor.h"
#include "Samples.h"

#include "support/DBusDaemon.h"
#include "support/Kelvquin.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/QuindeladProcess.h"
#include "support/RawBusClient.h"
#include "support/TempDir.h"
#include "StoreNames.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <syslog.h>
#include <thread>
#include <vector>

// Client processes of the data store against a real bus daemon and the real server.
namespace {

using namespace coredata::test;

using coredata::test::client::Root;
using coredata::test::client::Service;

// Splits on newlines. A final newline adds no empty element, and empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Probe()
{
    return BuiltProgram("tests/client/client_probe");
}

class Store : public ::testing::Test {
protected:
    // The method name is built from the type word, for example "Bool" gives DeclareBoolDatum. The
    // call goes to the server's control object with the name and the initial value.
    BusReply Declare(const std::string& word, const std::string& name, const WireArg& value)
    {
        return bus.Call(Service, Root + "/Control", Service + ".ServerControl", "Declare" + word + "Datum",
                        {WireArg::String(name), value});
    }
    // Reads the server's copy directly, without going through the client library. The interface is
    // also built from the word, for example Service + ".BoolDatum".
    BusReply Read(const std::string& word, const std::string& name)
    {
        return bus.Call(Service, Root + "/Datum/" + name, Service + "." + word + "Datum", "Read");
    }
    // The tests at 277 and 330 pass their own COREDATA_BUS_ADDRESS or COREDATA_ROOT and expect
    // those values to take effect over the two defaults added here.
    ProcessResult RunProbe(const std::vector<std::string>& args, Environment env = {})
    {
        std::vector<std::string> argv{Probe()};
        argv.insert(argv.end(), args.begin(), args.end());
        env.emplace("COREDATA_BUS_ADDRESS", daemon.Address());
        env.emplace("COREDATA_ROOT", dir.Path());
        return RunProcess(argv, env);
    }

    TempDir dir;
    DBusDaemon daemon;
    QuindeladProcess server{daemon.Address()};
    RawBusClient bus{daemon.Address()};
};

// Process A holds the item twice, process B once; one write in A sends one "Write"
// and one "Changed": A's handlers run twice, B's once, with or without a change.
TEST_F(Store, OneWriteIsOneWriteAndOneChanged)
{
    // The items persist on the one server across both passes, so each pass uses its own item name.
    for (bool initial : {false, true}) {
        const std::string name = initial ? "Unchanged" : "Changed";
        SCOPED_TRACE(name);
        ASSERT_FALSE(Declare("Bool", name, WireArg::Bool(initial)).error);
        ASSERT_FALSE(Declare("Bool", "Done", WireArg::Bool(false)).error);
        // Done is reset to false each pass before the monitor exists. Only the writer's own change
        // of Done is counted at 218.
        ASSERT_FALSE(bus.Call(Service, Root + "/Datum/Done", Service + ".BoolDatum", "Write", {WireArg::Bool(false)}).error);
        BusMonitor monitor(daemon.Address());

        std::string ready = dir.File(name + ".ready");
        ProcessResult reader;
        // RunProcess blocks, so the reader runs on a thread. It creates the ready file once it is
        // waiting, and the writer starts only after that, so B's handler sees the write.
        std::thread readerThread([&] { reader = RunProbe({"worked-reader", name, ready}); });
        ASSERT_TRUE(WaitUntil([&] { return FileExists(ready); }));
        ProcessResult writer = RunProbe({"worked-writer", name, "1"});
        readerThread.join();

        EXPECT_EQ(writer.exitStatus, 0) << writer.err;
        // Each of A's two handles prints once before the write and once after it.
        EXPECT_EQ(Lines(writer.out), (std::vector<std::string>{"A1 1", "A2 1", "wrote", "A1 1", "A2 1"}));
        EXPECT_EQ(reader.exitStatus, 0) << reader.err;
        EXPECT_EQ(Lines(reader.out), std::vector<std::string>{"B1 1"});

        const std::string path = Root + "/Datum/" + name;
        auto count = [&](int type, const std::string& member, const std::string& onPath) {
            const auto& seen = monitor.Messages();
            return std::count_if(seen.begin(), seen.end(), [&](const BusMonitor::Seen& m) {
                return m.type == type && m.member == member && m.path == onPath;
            });
        };
        // Everything of the item went by before the writer's "Done" came back.
        ASSERT_TRUE(monitor.WaitFor([&](const auto&) { return count(DBUS_MESSAGE_TYPE_SIGNAL, "Changed", Root + "/Datum/Done") == 1; }));
        EXPECT_EQ(count(DBUS_MESSAGE_TYPE_METHOD_CALL, "Write", path), 1);
        EXPECT_EQ(count(DBUS_MESSAGE_TYPE_SIGNAL, "Changed", path), 1);
        // Both processes get the item, one first read each, for two reads in total.
        EXPECT_EQ(count(DBUS_MESSAGE_TYPE_METHOD_CALL, "Read", path), 2); // one first get per process
    }
}

TEST_F(Store, Gets)
{
    BusMonitor monitor(daemon.Address());
    ProcessResult result = RunProbe({"gets"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const std::string missing = " does not exist or is not of the requested type";
    std::vector<std::string> expected{
        "undeclared: InvalidName Undeclared" + missing,
        "Int32 as Bool: InvalidName N" + missing,
        "declare over 7: 7",
        "second get starts with 7",
        "second got 9, first holds 9",
        "before declare: InvalidName Later" + missing,
        "again before declare: InvalidName Later" + missing,
        "later reads 2.500000",
        "later got 3.500000",
    };
    // Each bad name adds two lines. For "a/b" they are `get "a/b": InvalidName a/b does not
    // exist...` and `declare "a/b": DBus::Error ...InvalidArgs`.
    for (const char* bad : {"", "a/b", "a b", "a.b", "\xc3\xa4"}) {
        expected.push_back(std::string("get \"") + bad + "\": InvalidName " + bad + missing);
        expected.push_back(std::string("declare \"") + bad + "\": DBus::Error org.freedesktop.DBus.Error.InvalidArgs");
    }
    expected.push_back("client's timer fired");
    EXPECT_EQ(Lines(result.out), expected);

    // Between the two markers the probe got a handle it held already: nothing on the bus.
    const auto& seen = monitor.Messages();
    ASSERT_TRUE(monitor.WaitFor([](const auto& all) {
        // Argument texts keep the quotes of a string, so the argument Marker_B appears as
        // "\"Marker_B\"".
        return std::any_of(all.begin(), all.end(), [](const auto& m) { return !m.args.empty() && m.args[0] == "\"Marker_B\""; });
    }));
    auto marker = [&](const char* name) {
        return std::find_if(seen.begin(), seen.end(), [&](const auto& m) {
            return m.member == "DeclareBoolDatum" && !m.args.empty() && m.args[0] == std::string("\"") + name + "\"";
        });
    };
    auto a = marker("Marker_A"), b = marker("Marker_B");
    ASSERT_TRUE(a != seen.end() && b != seen.end() && a < b);
    // The sender of Marker_A's call is the probe's connection. No message from it may appear
    // between the two markers.
    EXPECT_EQ(std::count_if(a + 1, b, [&](const auto& m) { return m.sender == a->sender; }), 0);
}

TEST_F(Store, DeclareAndGetWithoutServerOrBus)
{
    // The test waits for the server to exit so that its bus name is gone before the probe runs.
    // The declare then fails with ServiceUnknown, and the get reports InvalidName.
    server.Process().Kill(SIGTERM);
    server.Process().Wait();
    ProcessResult noServer = RunProbe({"no-server"});
    EXPECT_EQ(noServer.exitStatus, 0) << noServer.err;
    EXPECT_EQ(Lines(noServer.out),
              (std::vector<std::string>{"declare: DBus::Error org.freedesktop.DBus.Error.ServiceUnknown",
                                        "get: InvalidName X does not exist or is not of the requested type"}));

    // The error keeps its fixed text; the log has why, in the bus library's words.
    LogListener log(dir.File("log.sock"));
    // A socket path inside the temp dir where nothing exists, so connecting fails with
    // FileNotFound.
    const std::string nothing = "unix:path=" + dir.File("nothing");
    ProcessResult noBus = RunProbe({"no-bus"}, {{"COREDATA_BUS_ADDRESS", nothing}, {"COREDATA_LOG_SOCKET", log.SocketPath()}});
    EXPECT_EQ(noBus.exitStatus, 0) << noBus.err;
    EXPECT_EQ(Lines(noBus.out),
              (std::vector<std::string>{"client: Connecting to to DBus bus",
                                        "timer afterwards: Cannot use a CoreData::DBus::Timer with a DBus dispatcher "
                                        "that is not derived from DBus::DefaultMainLoop."}));
    const std::string reason = "Cannot connect to the DBus bus at " + nothing + ": Failed to connect to socket " +
                               dir.File("nothing") + ": No such file or directory (org.freedesktop.DBus.Error.FileNotFound)";
    EXPECT_TRUE(log.WaitFor(reason));
    std::vector<std::string> errors;
    for (const std::string& raw : log.Lines())
        if (const LogLine line = ParseSyslogLine(raw); (line.priority & LOG_PRIMASK) == LOG_ERR)
            errors.push_back(line.text);
    EXPECT_EQ(errors, std::vector<std::string>{reason});
}

TEST_F(Store, EveryTypeMakesTheRoundTrip)
{
    ProcessResult result = RunProbe({"round-trip"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    std::vector<std::string> expected;
    // Produces one "ok" line per sample type, in the order samples::ForEach visits them.
    samples::ForEach([&](const char* word, const auto&) { expected.push_back(std::string("ok ") + word); });
    expected.push_back("string with NUL reads back as \"ab\"");
    expected.push_back("string that is not UTF-8: DBus::Error org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_EQ(Lines(result.out), expected);

    // What the server holds, as it went over the bus.
    samples::ForEach([&](const char* word, const auto& pair) {
        // Samples with an empty secondWire are skipped. For the others, the server's value of
        // RT_<word> must match that text.
        if (*pair.secondWire == '\0')
            return;
        BusReply reply = Read(word, std::string("RT_") + word);
        EXPECT_EQ(reply.args, std::vector<std::string>{pair.secondWire}) << word;
    });
}

// A change handler's exception: the guard's critical line, then the frame's, one
// run of the command-line client, and exit status 255.
TEST_F(Store, ThrowingChangeHandlerEndsTheProgramThroughTheFrame)
{
    // kind is passed to the probe. critical holds the two critical log lines expected, in order:
    // the guard's line first, then the frame's.
    struct Case {
        const char* kind;
        std::vector<std::string> critical;
    } cases[] = {
        {"runtime",
         {"Unhandled exception `std::runtime_error'\n  what(): handler failed",
          "Unhandled exception \"std::runtime_error\"\n  what(): handler failed"}},
        {"int", {"Unhandled exception, not derived from exception.", "Unhandled exception, no detail -- not derived from std::exception."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        KelvquinRecorder recorder;
        LogListener log(dir.File(std::string("log-") + c.kind));
        ProcessResult result =
            RunProbe({"throw", c.kind}, {{"COREDATA_ROOT", recorder.Root()}, {"COREDATA_LOG_SOCKET", log.SocketPath()}});
        EXPECT_EQ(result.exitStatus, 255) << result.err;
        EXPECT_EQ(recorder.Calls(), std::vector<std::string>{"set bool FatalSystemError 1"});
        std::vector<std::string> critical;
        for (const auto& raw : log.Lines()) {
            LogLine line = ParseSyslogLine(raw);
            // 7 is the value of LOG_PRIMASK, so only the priority bits are compared.
            if ((line.priority & 7) == LOG_CRIT)
                critical.push_back(line.text);
        }
        EXPECT_EQ(critical, c.critical);
    }
}

// With the real command-line client in place, the frame really sets the item.
TEST_F(Store, FrameSetsFatalSystemErrorThroughTheClient)
{
    ASSERT_FALSE(Declare("Bool", "FatalSystemError", WireArg::Bool(false)).error);
    // Links the built command-line client at 8350/rc under the temp dir, which the probe receives
    // as its COREDATA_ROOT.
    std::filesystem::create_directories(dir.File("8350/rc"));
    std::filesystem::create_symlink(BuiltProgram("tools/kelvquin/kelvquin"), dir.File("8350/rc/kelvquin"));
    ProcessResult result = RunProbe({"throw", "runtime"});
    EXPECT_EQ(result.exitStatus, 255) << result.err;
    // Read back from the server itself. This shows the probe's run of the real client changed the
    // item.
    EXPECT_EQ(Read("Bool", "FatalSystemError").args, std::vector<std::string>{"true"});
}

} // namespace
