#include "kit/Application.h"

#include "support/Kelvquin.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <syslog.h>

namespace {

using kit::Application;
using namespace coredata::test;
using ::testing::EndsWith;
using ::testing::StartsWith;

struct OptionCase {
    const char* name;
    std::vector<std::string> args;
    bool daemonize;
    std::string pidFile; // "" for none; "<dir>/" prefix for a file in the test folder
};
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class FrameOptions : public ::testing::TestWithParam<OptionCase> {};

class NullApp : public Application {
public:
    int Run(const Arguments&) override { return 0; }
};

// Reading the options through Execute itself, with a body that does nothing.
TEST_P(FrameOptions, AreReadAsWholeArguments)
{
    TempDir dir;
    const OptionCase& c = GetParam();
    std::vector<std::string> args;
    for (auto a : c.args) {
        if (a.rfind("<dir>/", 0) == 0)
            a = dir.Path() + a.substr(5);
        args.push_back(a);
    }
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());

    // The frame state lives for the process: run each case in a child.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        NullApp app;
        app.Execute(static_cast<int>(argv.size()), argv.data());
        std::string expectedPid = c.pidFile.empty() ? "" : dir.Path() + c.pidFile.substr(5);
        bool ok = Application::DaemonizeEnabled() == c.daemonize && Application::PidFilePath() == expectedPid &&
                  Application::StoredArguments() == args;
        // With "--no-daemon" Daemonize returns at once and writes nothing.
        if (!c.daemonize) {
            Application::Daemonize();
            ok = ok && !FileExists(expectedPid.empty() ? dir.File("none") : expectedPid);
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FrameOptions,
    ::testing::Values(
        OptionCase{"pidfile_last", {"prog", "--pidfile"}, true, ""},
        OptionCase{"pidfile_empty", {"prog", "--pidfile", ""}, true, ""},
        OptionCase{"no_daemon_with_pidfile", {"prog", "--no-daemon", "--pidfile", "<dir>/p"}, false, "<dir>/p"},
        OptionCase{"pidfile_twice_first_wins", {"prog", "--pidfile", "<dir>/a", "--pidfile", "<dir>/b"}, true, "<dir>/a"},
        OptionCase{"no_daemon_as_argv0", {"--no-daemon"}, false, ""},
        OptionCase{"pidfile_with_equals_not_recognised", {"prog", "--pidfile=x"}, true, ""},
        OptionCase{"path_made_canonical", {"prog", "--pidfile", "<dir>/./p"}, true, "<dir>/p"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameArguments, LookupsOnAVector)
{
    std::vector<std::string> args{"prog", "--a", "1", "--b"};
    EXPECT_TRUE(Application::HasArgument("--a", args));
    EXPECT_FALSE(Application::HasArgument("--c", args));
    EXPECT_EQ(Application::GetArgumentValue("--a", args), "1");
    EXPECT_EQ(Application::GetArgumentValue("--b", args), "");
    EXPECT_EQ(Application::GetArgumentValue("--c", args), "");
}

TEST(FramePidPath, NotYetExistingFileInAnExistingFolder)
{
    TempDir dir;
    // A folder that does not resolve leaves an absolute path as given, and makes a relative one absolute.
    EXPECT_EQ(Application::ResolvePidFilePath(dir.Path() + "/sub/../run.pid"), dir.Path() + "/sub/../run.pid");
    EXPECT_EQ(Application::ResolvePidFilePath("no-such-folder/run.pid").front(), '/');
    EXPECT_EQ(Application::ResolvePidFilePath(dir.Path() + "/./run.pid"), dir.Path() + "/run.pid");
    WriteFile(dir.File("old.pid"), "1");
    EXPECT_EQ(Application::ResolvePidFilePath(dir.Path() + "//old.pid"), dir.Path() + "/old.pid");
}

// The frame as a real process: exit status, log lines and the recorder's calls.
class FrameProcess : public ::testing::Test {
protected:
    const std::string Bus = "unix:path=/nonexistent/frame-test-bus";
    KelvquinRecorder recorder;
    TempDir dir;
    LogListener logs{dir.File("log.sock")};

    ProcessResult Probe(const std::string& mode, std::vector<std::string> extra = {})
    {
        std::vector<std::string> argv{BuiltProgram("tests/kit/frame_probe")};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return RunProcess(argv, {{"PROBE_MODE", mode},
                                 {"PROBE_MARKER", dir.File("marker")},
                                 {"COREDATA_ROOT", recorder.Root()},
                                 {"COREDATA_BUS_ADDRESS", Bus},
                                 {"COREDATA_LOG_SOCKET", logs.SocketPath()}});
    }
    std::vector<LogLine> Lines()
    {
        std::vector<LogLine> lines;
        for (const auto& raw : logs.Lines())
            lines.push_back(ParseSyslogLine(raw));
        return lines;
    }
};

TEST_F(FrameProcess, RuntimeErrorIsLoggedAndReported)
{
    ProcessResult r = Probe("runtime");
    EXPECT_EQ(r.exitStatus, 255);
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].priority, LOG_DAEMON | LOG_CRIT);
    EXPECT_EQ(lines[0].text, "Unhandled exception \"std::runtime_error\"\n  what(): x");
    EXPECT_EQ(recorder.Calls(), std::vector<std::string>{"set bool FatalSystemError 1"});
    // The shell that started the program reads why it stopped, with the settings in use.
    EXPECT_EQ(r.err, "frame_probe: stopped by an unhandled exception \"std::runtime_error\": x (COREDATA_BUS_ADDRESS=" +
                         Bus + ", COREDATA_ROOT=" + recorder.Root() + ")\n");
}

// A fatal-error flag that the client cannot set (the data store is gone, the client is
// missing) is a critical line of its own after the exception's, with what the client or
// the shell said; the status stays -1, and the shell that started the program reads
// only the program's own line.
TEST(FrameFatalFlag, AClientThatFailsIsLoggedAfterTheException)
{
    struct Case {
        const char* client; // the script at "/8350/rc/kelvquin", or null for none
        int status;
        const char* said; // what the client or the shell says; after the root when there is no client
    };
    const Case cases[] = {
        {"#!/bin/sh\necho 'no bus' >&2\necho 'here' >&2\nexit 3\n", 3, "no bus; here"},
        {nullptr, 127, "/8350/rc/kelvquin: not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        TempDir root;
        if (c.client) {
            RunProcess({"mkdir", "-p", root.File("8350/rc")});
            WriteFile(root.File("8350/rc/kelvquin"), c.client);
            RunProcess({"chmod", "+x", root.File("8350/rc/kelvquin")});
        }
        TempDir dir;
        LogListener logs{dir.File("log.sock")};
        const ProcessResult r = RunProcess({BuiltProgram("tests/kit/frame_probe")},
                                           {{"PROBE_MODE", "runtime"},
                                            {"COREDATA_ROOT", root.Path()},
                                            {"COREDATA_LOG_SOCKET", logs.SocketPath()}});
        EXPECT_EQ(r.exitStatus, 255);
        EXPECT_EQ(r.err.rfind("frame_probe: stopped by an unhandled exception", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        std::vector<LogLine> lines;
        for (const auto& raw : logs.Lines())
            lines.push_back(ParseSyslogLine(raw));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].text, "Unhandled exception \"std::runtime_error\"\n  what(): x");
        EXPECT_EQ(lines[1].priority, LOG_DAEMON | LOG_CRIT);
        EXPECT_THAT(lines[1].text, StartsWith("The fatal-error flag \"FatalSystemError\" could not be written: the "
                                              "client ended with status " +
                                              std::to_string(c.status) + ": "));
        EXPECT_THAT(lines[1].text, EndsWith(c.client ? c.said : root.Path() + c.said));
    }
}

TEST_F(FrameProcess, NonStandardExceptionGetsTheNoDetailText)
{
    ProcessResult r = Probe("int");
    EXPECT_EQ(r.exitStatus, 255);
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Unhandled exception, no detail -- not derived from std::exception.");
    EXPECT_EQ(recorder.Calls().size(), 1u);
    EXPECT_EQ(r.err, "frame_probe: stopped by an unhandled exception not derived from std::exception "
                     "(COREDATA_BUS_ADDRESS=" +
                         Bus + ", COREDATA_ROOT=" + recorder.Root() + ")\n");
}

TEST_F(FrameProcess, NormalReturnPassesThrough)
{
    ProcessResult r = Probe("return7");
    EXPECT_EQ(r.exitStatus, 7);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(recorder.Calls().empty());
    EXPECT_TRUE(Lines().empty());
}

TEST_F(FrameProcess, DaemonWritesBackgroundPidWithoutLineEnd)
{
    std::string pidFile = dir.File("probe.pid");
    WriteFile(pidFile, "123456789012345\n");  // an older, longer file
    ProcessResult r = Probe("daemon", {"--pidfile", pidFile});
    EXPECT_EQ(r.exitStatus, 0);  // the launching command returned
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(dir.File("marker")).size() > 0; }));
    std::string pid = ReadFile(pidFile);
    EXPECT_EQ(pid, ReadFile(dir.File("marker")));
    EXPECT_EQ(pid.find_first_not_of("0123456789"), std::string::npos) << pid;
}

} // namespace
