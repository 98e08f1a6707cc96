// scripts/start-truck as a user meets it twice on one root: a second start while a demo
// runs refuses before it touches anything of the first, and a demo that ended without
// cleaning up does not block the next. The demo here is the bus, the data store and the
// persistence daemon (a build folder that holds only those), which is what a second
// start could break.
#include "CAN/Interfaces/SimCanDevice.h"
#include "DemoRoot.h"
#include "support/Kelvquin.h"
#include "support/NamedCase.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/TruckList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <linux/can.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace coredata::test;
using namespace std::chrono_literals;

const std::string& StartTruck = StartTruckScript();

// Whether the process is gone; a zombie counts as gone (nobody may reap an orphan here).
bool Gone(pid_t pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::string::size_type end = stat.rfind(") ");
    return end == std::string::npos || stat.compare(end + 2, 1, "Z") == 0;
}

// The parent of a running process; -1 when it is gone.
pid_t Parent(pid_t pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::string::size_type end = stat.rfind(") ");
    int parent = -1;
    if (end == std::string::npos || std::sscanf(stat.c_str() + end + 2, "%*c %d", &parent) != 1)
        return -1;
    return parent;
}

// How often the text holds the part.
std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::string::size_type at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
        ++count;
    return count;
}

// A program of the test's own: the script, at the path, that its owner may run.
void WriteProgram(const std::string& path, const std::string& script)
{
    WriteFile(path, script);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Another program holds the demo's store: the sqlite3 command-line tool in a transaction
// of BEGIN EXCLUSIVE, from Held() until Release().
class HeldStore {
public:
    explicit HeldStore(const TempDir& root)
        : release_(root.File("release")), said_(root.File("held.txt")),
          holder_({"/bin/sh", "-c",
                   "{ echo '.timeout 60000'; echo 'BEGIN EXCLUSIVE;'; echo \"SELECT 'held';\";"
                   " while [ ! -e \"$1\" ]; do sleep 0.05; done; echo 'COMMIT;'; } | sqlite3 \"$0\" >\"$2\" 2>&1",
                   root.File("8350/etc/config.db"), release_, said_})
    {
    }
    ~HeldStore() { Release(); }
    // Once the transaction holds the store.
    bool Held() const
    {
        return WaitUntil([&] { return ReadFile(said_).find("held\n") != std::string::npos; }, 60s);
    }
    void Release()
    {
        WriteFile(release_, "");
        holder_.Wait(60s);
    }

private:
    std::string release_, said_;
    BackgroundProcess holder_;
};

// The demo's configuration with a closing tag that does not match its opening one.
std::string BrokenConfiguration()
{
    std::string config = ReadFile(std::string(COREDATA_SOURCE_DIR) + "/XML/samples/demo-truck.xml");
    const auto end = config.find("</TenPort>");
    if (end != std::string::npos)
        config.replace(end, 10, "</TenPorx>");
    return config;
}

class DemoStart : public ::testing::Test {
protected:
    TempDir root;
    TempDir build; // links to the bus's programs only: the other processes of the list are "not built"
    std::string output = root.File("first-output.txt");
    std::unique_ptr<BackgroundProcess> first;

    void SetUp() override
    {
        for (const std::string program : {"server/quindelad", "persistence/hoarvend", "tools/kelvquin/kelvquin"})
            Link(program);
    }
    void Link(const std::string& program)
    {
        std::filesystem::create_directories(std::filesystem::path(build.File(program)).parent_path());
        std::filesystem::create_symlink(BuiltProgram(program), build.File(program));
    }
    // The control program too: a demo with the control program and no modules.
    void LinkControlProgram() { Link("app/Trellidon"); }

    void TearDown() override
    {
        first.reset();
        // Whatever a failed test left running.
        for (const auto& [name, pid] : Pids())
            if (!Gone(pid))
                kill(pid, SIGKILL);
    }

    Environment Env() const { return {{"COREDATA_ROOT", root.Path()}}; }
    // For a start that is to refuse: one that did start would end by itself.
    Environment SecondEnv() const { return {{"COREDATA_ROOT", root.Path()}, {"COREDATA_DEMO_SECONDS", "5"}}; }
    std::string Bus() const { return "unix:path=" + root.File("run/coredata-dbus"); }

    // The demo in the background, its output in a file; true once run/pids is written.
    // With seconds it would end by itself then.
    bool StartFirst(const std::string& seconds = "", Environment env = {}, const std::string& programs = "")
    {
        std::filesystem::remove(root.File("run/pids"));
        env["COREDATA_ROOT"] = root.Path();
        if (!seconds.empty())
            env["COREDATA_DEMO_SECONDS"] = seconds;
        first = StartDemo(programs.empty() ? build.Path() : programs, output, env);
        return WaitForTheStarter(*first, output, [&] { return FileExists(root.File("run/pids")); });
    }
    // The starter as a terminal's shell starts it, on the build folder: a process group of
    // its own, SIGINT not ignored, its output (both streams) in `output`; the settings
    // over the root's.
    void StartInAGroupOfItsOwn(const std::string& programs, Environment settings = {})
    {
        settings["COREDATA_ROOT"] = root.Path();
        std::filesystem::remove(root.File("run/pids"));
        // No banner of an earlier start.
        std::filesystem::remove(output);
        first = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"python3", "-c",
                                     "import os, signal, sys\n"
                                     "signal.signal(signal.SIGINT, signal.SIG_DFL)\n"
                                     "os.setpgid(0, 0)\n"
                                     "sys.stdout = open(sys.argv[3], 'w')\n"
                                     "os.dup2(sys.stdout.fileno(), 1)\n"
                                     "os.dup2(1, 2)\n"
                                     "os.execv(sys.argv[1], sys.argv[1:3])\n",
                                     StartTruck, programs, output},
            settings);
    }

    // How the starter's output reaches a user: a terminal, which Do("close") closes and
    // on which Do("ctrl-c") types Ctrl-C; or a pipe to a reader in the starter's process
    // group, as `scripts/run 2>&1 | tee F` has it (Pipe), or `scripts/run | tee F`, its
    // standard error still the user's (LogPipe), so that Do("ctrl-c") (SIGINT to the
    // group) ends the reader too.
    enum class Output { Terminal, Pipe, LogPipe };
    // The starter on the build folder with that output, copied to `output`: `first` is the
    // process between, which ends with the starter's status (128 + the signal's number for
    // a signal); StarterPid() is the starter's.
    void StartBehind(Output how)
    {
        std::filesystem::remove(root.File("run/pids"));
        std::filesystem::remove(output);
        WriteFile(root.File("commands"), "");
        first = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{
                "python3", "-c",
                "import fcntl, os, select, signal, sys, termios, time\n"
                "how, output, commands, pidfile, starter, build = sys.argv[1:7]\n"
                "out = os.open(output, os.O_WRONLY | os.O_CREAT | os.O_APPEND)\n"
                "if how == 'terminal':\n"
                "    source, end = os.openpty()\n"
                "    settings = termios.tcgetattr(end)\n"
                "    settings[1] &= ~termios.OPOST  # the lines as written\n"
                "    settings[3] &= ~(termios.ECHO | termios.ECHOCTL)  # no ^C shown\n"
                "    termios.tcsetattr(end, termios.TCSANOW, settings)\n"
                "else:\n"
                "    source, end = os.pipe()\n"
                "starter_pid = os.fork()\n"
                "if starter_pid == 0:\n"
                "    if how == 'terminal':\n"
                "        os.setsid()\n"
                "        fcntl.ioctl(end, termios.TIOCSCTTY, 0)\n"
                "    else:\n"
                "        os.setpgid(0, 0)\n"
                "    # As a shell starts it (Python ignores SIGPIPE).\n"
                "    signal.signal(signal.SIGINT, signal.SIG_DFL)\n"
                "    signal.signal(signal.SIGPIPE, signal.SIG_DFL)\n"
                "    os.dup2(end, 1)\n"
                "    os.dup2(out if how == 'log-pipe' else end, 2)\n"
                "    os.execv(starter, [starter, build])\n"
                "os.close(end)\n"
                "if how != 'terminal':\n"
                "    try:\n"
                "        os.setpgid(starter_pid, starter_pid)\n"
                "    except OSError:\n"
                "        pass  # it did so itself, and went on\n"
                "    if os.fork() == 0:\n"
                "        os.setpgid(0, starter_pid)\n"
                "        signal.signal(signal.SIGINT, signal.SIG_DFL)\n"
                "        while True:\n"
                "            data = os.read(source, 65536)\n"
                "            if not data:\n"
                "                os._exit(0)\n"
                "            os.write(out, data)\n"
                "    os.close(source)\n"
                "    source = None\n"
                "with open(pidfile + '.new', 'w') as f:\n"
                "    f.write('%d\\n' % starter_pid)\n"
                "os.rename(pidfile + '.new', pidfile)\n"
                "done = 0\n"
                "while True:\n"
                "    with open(commands) as f:\n"
                "        given = f.read().split()\n"
                "    for command in given[done:]:\n"
                "        if command == 'ctrl-c' and how == 'terminal' and source is not None:\n"
                "            os.write(source, b'\\x03')\n"
                "        elif command == 'ctrl-c':\n"
                "            os.killpg(starter_pid, signal.SIGINT)\n"
                "        elif command == 'close' and source is not None:\n"
                "            os.close(source)\n"
                "            source = None\n"
                "    done = len(given)\n"
                "    if source is not None and select.select([source], [], [], 0.05)[0]:\n"
                "        try:\n"
                "            data = os.read(source, 65536)\n"
                "        except OSError:\n"
                "            data = b''\n"
                "        if data:\n"
                "            os.write(out, data)\n"
                "        else:\n"
                "            os.close(source)  # nobody has the terminal open any more\n"
                "            source = None\n"
                "    elif source is None:\n"
                "        time.sleep(0.05)\n"
                "    pid, status = os.waitpid(starter_pid, os.WNOHANG)\n"
                "    if pid:\n"
                "        while source is not None and select.select([source], [], [], 0)[0]:\n"
                "            try:\n"
                "                data = os.read(source, 65536)\n"
                "            except OSError:\n"
                "                data = b''\n"
                "            if not data:\n"
                "                break\n"
                "            os.write(out, data)\n"
                "        code = os.waitstatus_to_exitcode(status)\n"
                "        sys.exit(code if code >= 0 else 128 - code)\n",
                how == Output::Terminal ? "terminal" : how == Output::Pipe ? "pipe" : "log-pipe", output, root.File("commands"),
                root.File("starter.pid"), StartTruck, build.Path()},
            Env());
    }
    // A command for the process between, in one rename, so that it never reads half of one.
    void Do(const std::string& command) const
    {
        WriteFile(root.File("commands.new"), ReadFile(root.File("commands")) + command + "\n");
        std::filesystem::rename(root.File("commands.new"), root.File("commands"));
    }
    pid_t StarterPid() const
    {
        WaitUntil([&] { return FileExists(root.File("starter.pid")); }, 60s);
        return std::atoi(ReadFile(root.File("starter.pid")).c_str());
    }

    std::vector<std::pair<std::string, pid_t>> Pids() const { return DemoPids(root.Path()); }
    pid_t PidOf(const std::string& name) const
    {
        for (const auto& [listed, pid] : Pids())
            if (listed == name)
                return pid;
        return -1;
    }

    // The lines of the starter's own, "start-truck: ...", and the shell's job notices
    // ("...: line N: <pid> Killed ..."), of the output so far; not those of each start
    // ("<name> started (pid N)", "<name> is not built: ..."), nor those of a wait that
    // lasted 2 s, which a loaded machine may bring to any start or stop.
    std::vector<std::string> StarterLines() const
    {
        std::vector<std::string> lines;
        std::istringstream text(ReadFile(output));
        for (std::string line; std::getline(text, line);) {
            const bool starts = line.find(" started (pid ") != std::string::npos ||
                                line.find(" is not built: ") != std::string::npos ||
                                line.rfind("start-truck: waiting for ", 0) == 0;
            if ((line.rfind("start-truck: ", 0) == 0 && !starts) || line.find(": line ") != std::string::npos)
                lines.push_back(line);
        }
        return lines;
    }
    // Once the control program has said how it runs, the starter's banner is out.
    bool BannerShown() const
    {
        return WaitForTheStarter(*first, output,
                                 [&] { return ReadFile(output).find("Ctrl-C stops everything.") != std::string::npos; });
    }
    // The demo serves its store, and SIGTERM stops it with the starter's one line and
    // status 143; no word of the shell.
    void ExpectItServesAndStopsOnSigterm()
    {
        EXPECT_EQ(RunKelvquin(Bus(), {"get", "string", "Config_TruckName"}), "Truck 12");
        first->Kill(SIGTERM);
        EXPECT_EQ(Ended(), 143) << ReadFile(output);
        EXPECT_EQ(StarterLines(), std::vector<std::string>{"start-truck: the demo stopped on signal 15 (SIGTERM)"})
            << ReadFile(output);
    }
    // The stored text of the row of the demo's store.
    std::string Row(const std::string& id) const
    {
        const ProcessResult row = RunProcess(
            {"sqlite3", root.File("8350/etc/config.db"), "SELECT value FROM sysvar WHERE id = '" + id + "'"});
        return row.exitStatus == 0 ? row.out : "<" + row.err + ">";
    }
    // Whether a line of the text names the row's value lost: the persistence daemon's one
    // line of the rows it could not write, or the starter's of what the daemon's end by a
    // signal (its own or another's) lost, with the value.
    static bool NamedUnwritten(const std::string& id, const std::string& value, const std::string& text)
    {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("log: hoarvend: hoarvend ends with ", 0) == 0 &&
                (line.find(" " + id + ",") != std::string::npos || line.find(" " + id + ";") != std::string::npos))
                return true;
            if (line.rfind("start-truck: hoarvend (pid ", 0) == 0 &&
                line.find(" the values it had not written: ") != std::string::npos &&
                line.find(" " + id + " " + value + " (its row keeps ") != std::string::npos)
                return true;
        }
        return false;
    }
    // The processes that run with the root (the fixture's unless given) in their settings:
    // whatever the starter started, under it or left behind.
    std::vector<pid_t> RootProcesses(const std::string& under = "") const
    {
        const std::string setting = "COREDATA_ROOT=" + (under.empty() ? root.Path() : under);
        std::vector<pid_t> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::istringstream environment(ReadFile(entry.path().string() + "/environ"));
            for (std::string variable; std::getline(environment, variable, '\0');)
                if (variable == setting) {
                    found.push_back(std::stoi(name));
                    break;
                }
        }
        return found;
    }
    // Whether the persistence daemon's lock on the store is free.
    bool StoreLockFree() const
    {
        const int fd = open(root.File("8350/etc/config.db.lock").c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return true;
        const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
        close(fd);
        return free;
    }

    // The end of the demo, as long as the starter may take to come to it.
    int Ended() const
    {
        WaitForTheStarter(*first, output, [&] { return !first->Running(); });
        return first->Wait(0s);
    }

    // A line for the demo's log socket, as the programs send theirs.
    void SendLog(const std::string& text) const
    {
        const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = root.File("run/log.sock");
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        const std::string datagram = "<14>" + text;
        EXPECT_EQ(sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                         sizeof address),
                  static_cast<ssize_t>(datagram.size()));
        close(fd);
    }

    // The first demo still serves its store and shows the lines of its log socket.
    void ExpectTheFirstReachable(const std::string& probe)
    {
        EXPECT_EQ(RunKelvquin(Bus(), {"get", "string", "Config_TruckName"}), "Truck 12");
        // A text that ends in a line break makes no blank line after it.
        SendLog(probe + " 1\n");
        SendLog(probe + " 2");
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(output).find("log: " + probe + " 2\n") != std::string::npos; }))
            << ReadFile(output);
        EXPECT_NE(ReadFile(output).find("log: " + probe + " 1\nlog: " + probe + " 2\n"), std::string::npos)
            << ReadFile(output);
        // Every line of a text of several lines with its program's name.
        SendLog(probe + ": Unhandled exception \"std::runtime_error\"\n  what(): two lines\n");
        const std::string both = "log: " + probe + ": Unhandled exception \"std::runtime_error\"\nlog: " + probe +
                                 ":   what(): two lines\n";
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(output).find(both) != std::string::npos; })) << ReadFile(output);
    }
};

TEST_F(DemoStart, ASecondStartRefusesBeforeItTouchesTheFirst)
{
    // A demo that would end by itself after 10 minutes: a stop signal ends it at once all the same.
    ASSERT_TRUE(StartFirst("600")) << ReadFile(output);
    ExpectTheFirstReachable("before");
    const std::string pids = ReadFile(root.File("run/pids"));
    const ino_t bus = Inode(root.File("run/coredata-dbus"));
    const ino_t logSocket = Inode(root.File("run/log.sock"));
    ASSERT_NE(bus, 0u);
    ASSERT_NE(logSocket, 0u);

    const std::string starter = std::to_string(first->Pid());
    const std::string refusal = "start-truck: a demo runs under " + root.Path() +
                                " already (scripts/start-truck, pid " + starter +
                                "); stop it with Ctrl-C in its shell or kill " + starter + ", then start again\n";
    // The start itself, and the check that scripts/run makes before it builds.
    for (const std::string& how : {build.Path(), std::string("--check")}) {
        SCOPED_TRACE(how);
        const ProcessResult second = RunProcess({StartTruck, how}, SecondEnv());
        EXPECT_EQ(second.exitStatus, 1);
        EXPECT_EQ(second.err, refusal);
        EXPECT_EQ(second.out, "");
        EXPECT_EQ(ReadFile(root.File("run/pids")), pids);
        EXPECT_EQ(Inode(root.File("run/coredata-dbus")), bus) << "no second bus in its place";
        EXPECT_EQ(Inode(root.File("run/log.sock")), logSocket);
    }
    // --stop, which ends only what a starter that was killed left, is no way to stop it.
    const ProcessResult stop = RunProcess({StartTruck, "--stop"}, SecondEnv());
    EXPECT_EQ(stop.exitStatus, 1);
    EXPECT_EQ(stop.err, "start-truck: a demo runs under " + root.Path() + " already (scripts/start-truck, pid " +
                            starter + "); stop it with Ctrl-C in its shell or kill " + starter +
                            "; --stop ends only what a demo whose starter was killed left running\n");
    for (const auto& [name, pid] : Pids())
        EXPECT_FALSE(Gone(pid)) << name;
    ExpectTheFirstReachable("after");

    first->Kill(SIGTERM);
    EXPECT_EQ(first->Wait(60s), 143);
}

TEST_F(DemoStart, ADemoThatEndedWithoutCleaningUpDoesNotBlockTheNext)
{
    ASSERT_TRUE(StartFirst()) << ReadFile(output);
    const auto earlier = Pids();
    // Its starter killed: what it started runs on, and still blocks a start.
    first->Kill(SIGKILL);
    ASSERT_EQ(first->Wait(20s), -1);
    std::string listed;
    for (const auto& [name, pid] : earlier)
        if (name != "log")
            listed += (listed.empty() ? "" : ", ") + name + " " + std::to_string(pid);
    const ProcessResult blocked = RunProcess({StartTruck, "--check"}, Env());
    EXPECT_EQ(blocked.exitStatus, 1);
    // The command as a shell without the root's setting runs it: the root is not the tree's.
    EXPECT_EQ(blocked.err, "start-truck: processes of an earlier demo under " + root.Path() +
                               " still run without their starter (" + listed + "): stop them with COREDATA_ROOT=" +
                               root.Path() + " " + StartTruck +
                               " --stop (as Ctrl-C in its shell would have: hoarvend writes every value first), then "
                               "start again\n");
    EXPECT_EQ(RunKelvquin(Bus(), {"get", "string", "Config_TruckName"}), "Truck 12");

    // All of it gone, with its pids, sockets and lock file left behind: the next start goes.
    for (const auto& [name, pid] : earlier)
        kill(pid, SIGKILL);
    for (const auto& [name, pid] : earlier)
        ASSERT_TRUE(WaitUntil([pid = pid] { return Gone(pid); })) << name;
    ASSERT_TRUE(FileExists(root.File("run/pids")));
    EXPECT_EQ(RunProcess({StartTruck, "--check"}, Env()).exitStatus, 0);
    ASSERT_TRUE(StartFirst()) << ReadFile(output);
    EXPECT_NE(Pids(), earlier);
    ExpectTheFirstReachable("next");
    first->Kill(SIGTERM);
    EXPECT_EQ(first->Wait(60s), 143);
}

// scripts/run takes the starter's lock with the starter's check on a descriptor of its
// own, holds it through its build and hands it over to the start: meanwhile a second
// start refuses, naming scripts/run, and the start after the build goes (the same
// process, which execs the starter). Here a shell does what scripts/run does, and waits
// for a file in place of the build.
TEST_F(DemoStart, AStartHeldThroughItsBuildRefusesASecondBeforeAndAfterTheHandOver)
{
    std::filesystem::create_directories(root.File("run"));
    BackgroundProcess run(
        {"/bin/sh", "-c",
         "exec 9<>\"$0/run/start-truck.lock\" && \"$1\" --check && : >\"$0/checked\" &&"
         " while [ ! -e \"$0/built\" ]; do sleep 0.05; done && exec \"$1\" \"$2\" >\"$3\" 2>&1",
         root.Path(), StartTruck, build.Path(), output},
        Env());
    // The check, as long as the starter gives a program to get ready.
    ASSERT_TRUE(WaitUntil([&] { return FileExists(root.File("checked")) || !run.Running(); }, ProgramReadyLimit));
    ASSERT_TRUE(FileExists(root.File("checked")));
    const std::string pid = std::to_string(run.Pid());
    const auto refusal = [&](const std::string& program) {
        return "start-truck: a demo runs under " + root.Path() + " already (" + program + ", pid " + pid +
               "); stop it with Ctrl-C in its shell or kill " + pid + ", then start again\n";
    };
    for (const std::string& how : {build.Path(), std::string("--check")}) {
        SCOPED_TRACE(how);
        const ProcessResult second = RunProcess({StartTruck, how}, SecondEnv());
        EXPECT_EQ(second.exitStatus, 1);
        EXPECT_EQ(second.err, refusal("scripts/run"));
        EXPECT_FALSE(FileExists(root.File("run/coredata-dbus")));
        EXPECT_FALSE(FileExists(root.File("run/pids")));
    }

    WriteFile(root.File("built"), "");
    ASSERT_TRUE(WaitForTheStarter(run, output, [&] { return FileExists(root.File("run/pids")); })) << ReadFile(output);
    const ProcessResult second = RunProcess({StartTruck, build.Path()}, SecondEnv());
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_EQ(second.err, refusal("scripts/start-truck"));
    ExpectTheFirstReachable("handed over");
    run.Kill(SIGTERM);
    EXPECT_EQ(run.Wait(60s), 143);
}

// scripts/run itself, building a folder of its own: the refusal of a second start names
// it, and its advice followed while the build runs (kill N) ends the build with it: no
// cmake, make or compiler of it runs on without the lock.
TEST_F(DemoStart, TheRefusalsKillOfAStartThatBuildsEndsItsBuild)
{
    TempDir programs;
    const std::string said = root.File("run-output.txt");
    BackgroundProcess run({"/bin/sh", "-c", "exec \"$0\" >\"$1\" 2>&1", std::string(COREDATA_SOURCE_DIR) + "/scripts/run", said},
                          {{"COREDATA_ROOT", root.Path()}, {"COREDATA_RUN_BUILD", programs.File("build")}});
    // Once it builds: configured, and its make runs.
    const auto builds = [&] {
        for (pid_t pid : RootProcesses()) {
            const std::string program = ReadFile("/proc/" + std::to_string(pid) + "/comm");
            if (program == "make\n" || program == "gmake\n")
                return FileExists(programs.File("build/Makefile"));
        }
        return false;
    };
    ASSERT_TRUE(WaitUntil([&] { return builds() || !run.Running(); }, ProgramReadyLimit)) << ReadFile(said);
    ASSERT_TRUE(run.Running()) << ReadFile(said);
    const ProcessResult refused = RunProcess({StartTruck, "--check"}, SecondEnv());
    const std::string pid = std::to_string(run.Pid());
    EXPECT_EQ(refused.err, "start-truck: a demo runs under " + root.Path() + " already (scripts/run, pid " + pid +
                               "); stop it with Ctrl-C in its shell or kill " + pid + ", then start again\n");
    EXPECT_EQ(RunProcess({"/bin/sh", "-c", "kill " + pid}).exitStatus, 0);
    EXPECT_EQ(run.Wait(60s), 143) << ReadFile(said);
    EXPECT_TRUE(WaitUntil([&] { return RootProcesses().empty(); }, 30s))
        << RootProcesses().size() << " processes of the build run on: " << ReadFile(said);
    for (pid_t left : RootProcesses())
        kill(left, SIGKILL);
}

// A start with a standard stream closed (`>&-`): the starter takes no such descriptor for
// a file of its own, so its lock files hold only what a second start reads there (the
// banner or the starter's lines went there, a second start could not name it), and the
// refusal of a second start names it.
TEST_F(DemoStart, WithAStandardStreamClosedTheLockFilesHoldTheStarterAloneAndASecondStartNamesIt)
{
    const NamedCase<std::string> closed[] = {{"StandardOutput", ">&- 2>\"$2\""},
                                             {"StandardError", ">\"$2\" 2>&-"},
                                             {"AllThree", "<&- >&- 2>&-"}};
    for (const auto& [name, redirection] : closed) {
        SCOPED_TRACE(name);
        std::filesystem::remove(root.File("run/pids"));
        WriteFile(output, "");
        first = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" \"$1\" " + redirection, StartTruck, build.Path(), output},
            Env());
        ASSERT_TRUE(WaitForTheStarter(*first, output, [&] { return FileExists(root.File("run/pids")); }))
            << ReadFile(output);
        const std::string pid = std::to_string(first->Pid());
        EXPECT_EQ(ReadFile(root.File("run/start-truck.lock")), pid + " scripts/start-truck\n");
        EXPECT_EQ(ReadFile(root.File("run/coredata-dbus.lock")), pid + " " + root.Path() + "\n");
        EXPECT_EQ(RunProcess({StartTruck, "--check"}, SecondEnv()).err,
                  "start-truck: a demo runs under " + root.Path() + " already (scripts/start-truck, pid " + pid +
                      "); stop it with Ctrl-C in its shell or kill " + pid + ", then start again\n");
        first->Kill(SIGTERM);
        EXPECT_EQ(Ended(), 143) << ReadFile(output);
        // What still has an output goes there: the banner, or the starter's lines.
        if (std::string(name) == "StandardError") {
            EXPECT_NE(ReadFile(output).find("\nCtrl-C stops everything.\n"), std::string::npos) << ReadFile(output);
        } else if (std::string(name) == "StandardOutput") {
            EXPECT_EQ(StarterLines(), std::vector<std::string>{"start-truck: the demo stopped on signal 15 (SIGTERM)"})
                << ReadFile(output);
        }
    }
}

// Each bad value of the starter's settings is refused at once, by a start and by the
// check that scripts/run makes before it builds: one line that names the setting, status
// 2 as a usage error, nothing started, no lock taken. (A number of seconds that Python
// could not read failed after the banner; a root too long for its sockets ended the log
// printer with a traceback; a bus at an address other than a socket file was waited for
// 300 s.)
TEST_F(DemoStart, ABadSettingIsRefusedAtOnceInOneLineNamingIt)
{
    WriteFile(root.File("a-file"), "");
    const std::string tooLong = root.File(std::string(100, 'r')), belowAFile = root.File("a-file/demo");
    const std::string unescaped = "unix:path=" + root.File("a bus");
    const struct {
        const char* name;
        Environment settings;
        std::string line;
    } cases[] = {
        {"SecondsNotANumber", {{"COREDATA_DEMO_SECONDS", "2.5s"}},
         "COREDATA_DEMO_SECONDS=2.5s: not a number of seconds (0 or more, such as 30 or 2.5) after which the demo stops "
         "by itself"},
        {"SecondsBelowZero", {{"COREDATA_DEMO_SECONDS", "-1"}}, "COREDATA_DEMO_SECONDS=-1: not a number of seconds "},
        {"SecondsWithoutEnd", {{"COREDATA_DEMO_SECONDS", "inf"}}, "COREDATA_DEMO_SECONDS=inf: not a number of seconds "},
        {"RootTooLongForItsSockets", {{"COREDATA_ROOT", tooLong}},
         "COREDATA_ROOT=" + tooLong + ": too long: its socket " + tooLong + "/run/log.sock would take " +
             std::to_string(tooLong.size() + 13) + " bytes, and a unix socket's path takes at most 107; choose a shorter "
                                                   "root"},
        {"RootThatCannotBeMade", {{"COREDATA_ROOT", belowAFile}},
         "COREDATA_ROOT=" + belowAFile + ": cannot make " + belowAFile + ": Not a directory"},
        {"BusNotAtASocketFile", {{"COREDATA_BUS_ADDRESS", "unix:abstract=coredata-demo"}},
         "COREDATA_BUS_ADDRESS=unix:abstract=coredata-demo: the demo's bus daemon listens on a socket file only: "
         "unix:path=<file>, each byte of the file's path but -0-9A-Za-z_/.\\* written %XX (a space %20)"},
        {"BusAddressNotEscaped", {{"COREDATA_BUS_ADDRESS", unescaped}},
         "COREDATA_BUS_ADDRESS=" + unescaped + ": the demo's bus daemon listens on a socket file only: "},
        {"FramesWithoutAFolder", {{"COREDATA_DEMO_FRAMES", root.File("no-folder/frames.txt")}},
         "COREDATA_DEMO_FRAMES=" + root.File("no-folder/frames.txt") + ": no folder " + root.File("no-folder") +
             " to write the simulator's lines in"},
    };
    for (const auto& c : cases) {
        Environment settings = c.settings;
        settings.emplace("COREDATA_ROOT", root.Path());
        // A start that is not refused ends by itself.
        settings.emplace("COREDATA_DEMO_SECONDS", "5");
        const std::string under = settings.at("COREDATA_ROOT");
        for (const std::string& how : {build.Path(), std::string("--check")}) {
            SCOPED_TRACE(std::string(c.name) + " " + how);
            const ProcessResult refused = RunProcess({StartTruck, how}, settings);
            EXPECT_EQ(refused.exitStatus, 2);
            EXPECT_EQ(refused.out, "");
            EXPECT_EQ(refused.err.rfind("start-truck: " + c.line, 0), 0u) << refused.err;
            EXPECT_EQ(refused.err.find('\n'), refused.err.size() - 1) << "one line: " << refused.err;
            EXPECT_FALSE(FileExists(under + "/run/start-truck.lock"));
            EXPECT_TRUE(RootProcesses(under).empty());
        }
    }
    EXPECT_FALSE(FileExists(tooLong));
}

// A root with a space (a folder below a home may have one) is taken whole: the address of
// the demo's bus carries it escaped (%20), every program meets there, and the banner's
// lines read back in a shell as printed; a fraction of a second in the demo's seconds ends
// the demo by itself after them, through the same stop, with status 0 and no line.
TEST_F(DemoStart, ARootWithASpaceAndAFractionOfSecondsAreTakenWhole)
{
    const std::string spaced = root.File("demo root");
    first = StartDemo(build.Path(), output, {{"COREDATA_ROOT", spaced}, {"COREDATA_DEMO_SECONDS", "1.5"}});
    EXPECT_EQ(Ended(), 0) << ReadFile(output);
    const std::string said = ReadFile(output);
    EXPECT_NE(said.find("\n  export COREDATA_ROOT='" + spaced + "' COREDATA_BUS_ADDRESS='unix:path=" + root.Path() +
                        "/demo%20root/run/coredata-dbus' COREDATA_CAN_SIM_DIR='" + spaced + "/run/can'\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("\nlog: hoarvend: started\n"), std::string::npos) << said;
    EXPECT_EQ(StarterLines(), std::vector<std::string>{}) << said;
    for (const auto& [name, pid] : DemoPids(spaced)) {
        EXPECT_TRUE(Gone(pid)) << name << " runs on";
        if (!Gone(pid))
            kill(pid, SIGKILL);
    }
}

// With the stored fatal-error flag set, the control program starts in recovery mode,
// and the starter's banner says so, with the command that leaves it, in place of the
// spreading truck's.
TEST_F(DemoStart, InRecoveryModeTheBannerSaysSoAndHowToLeaveIt)
{
    LinkControlProgram();
    MakeStore(root.Path(), TruckList({{"COREDATA_ROOT", root.Path()}}).StoreScripts());
    const ProcessResult set = RunProcess({"sqlite3", root.File("8350/etc/config.db"),
                                          "UPDATE sysvar SET value = '1' WHERE id = 'FatalSystemError'"});
    ASSERT_EQ(set.exitStatus, 0) << set.err;
    ASSERT_TRUE(StartFirst()) << ReadFile(output);
    EXPECT_TRUE(BannerShown());
    const std::string banner = ReadFile(output);
    EXPECT_NE(banner.find("\nThe control program runs in RECOVERY MODE: "), std::string::npos) << banner;
    EXPECT_NE(banner.find("\n  " + root.File("8350/rc/kelvquin") + " set bool FatalSystemError 0\n"), std::string::npos)
        << banner;
    EXPECT_EQ(banner.find("The truck spreads"), std::string::npos) << banner;
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadFile(output).find("\nlog: Trellidon: started - Recovery Mode\n") != std::string::npos; }))
        << ReadFile(output);
    first->Kill(SIGTERM);
    EXPECT_EQ(first->Wait(60s), 143);
}

// While the demo runs, the starter says in one line which of its programs ended and
// how. A program that ends goes with that line (here the persistence daemon, killed: a
// daemon, which the starter keeps as a child all the same, said with the delayed setting
// its end lost, which the data store holds and the store does not, and that settings are
// stored no more); the control program's end ends the demo with its status, here that of
// SIGKILL, after which nothing sends the modules their ports any more.
TEST_F(DemoStart, TheStarterSaysWhichProgramEndedAndEndsTheDemoWithTheControlProgram)
{
    LinkControlProgram();
    ASSERT_TRUE(StartFirst()) << ReadFile(output);
    // The control program has started (else its end is one "before it had started").
    ASSERT_TRUE(BannerShown()) << ReadFile(output);
    std::map<std::string, pid_t> pids;
    for (const auto& [name, pid] : Pids())
        pids[name] = pid;
    ASSERT_EQ(pids.count("Trellidon"), 1u) << ReadFile(root.File("run/pids"));
    const auto said = [&](const std::string& line) {
        return WaitUntil([&] { return ReadFile(output).find(line) != std::string::npos; }, 30s);
    };

    // A delayed setting (30 s), acknowledged, that the killed daemon had not written.
    const std::string kept = Row("Operation_TotalDistance_km");
    ASSERT_EQ(RunKelvquin(Bus(), {"set", "double", "Operation_TotalDistance_km", "1741.56"}), "");
    kill(pids.at("hoarvend"), SIGKILL);
    const std::string hoarvend = "\nstart-truck: hoarvend (pid " + std::to_string(pids.at("hoarvend")) +
                                 ") ended on signal 9 (SIGKILL) while the demo ran; its end lost the values it had not "
                                 "written: ";
    EXPECT_TRUE(said(hoarvend)) << ReadFile(output);
    std::string line = ReadFile(output).substr(ReadFile(output).find(hoarvend) + 1);
    line = line.substr(0, line.find('\n'));
    EXPECT_NE(line.find(" Operation_TotalDistance_km 1741.56 (its row keeps " + kept.substr(0, kept.size() - 1) + ")"),
              std::string::npos)
        << line;
    const std::string stored = "; settings made from now on are not stored";
    EXPECT_EQ(line.rfind(stored), line.size() - stored.size()) << line;
    EXPECT_EQ(Row("Operation_TotalDistance_km"), kept);
    EXPECT_TRUE(first->Running());

    kill(pids.at("Trellidon"), SIGKILL);
    EXPECT_TRUE(said("\nstart-truck: Trellidon (pid " + std::to_string(pids.at("Trellidon")) +
                     ") ended on signal 9 (SIGKILL) while the demo ran; the demo ends\n"))
        << ReadFile(output);
    EXPECT_EQ(first->Wait(60s), 137);
    for (const auto& [name, pid] : Pids())
        EXPECT_TRUE(WaitUntil([pid = pid] { return Gone(pid); })) << name;
    // Those two lines, and no job notice of the shell ("line N: <pid> Killed ...").
    EXPECT_EQ(StarterLines().size(), 2u) << ReadFile(output);
}

// A peer that only listens on the demo's CAN bus, as the README's candump-sim line, is
// no obstacle to a start, and listens on; any other peer there is, named with its
// program and its pid, with advice that works in the shell of the start.
TEST_F(DemoStart, AListenerOnTheCanBusBeforeTheStartBlocksNothingAnotherPeerIsNamed)
{
    Link("tools/candump-sim");
    std::filesystem::create_directories(root.File("run/can"));
    const std::string frames = root.File("candump.txt");
    BackgroundProcess watcher({"/bin/sh", "-c", "exec \"$0\" sim:can0 >\"$1\" 2>&1", BuiltProgram("tools/candump-sim"), frames},
                              {{"COREDATA_CAN_SIM_DIR", root.File("run/can")}});
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(root.File("run/can/can0")) &&
                                       !std::filesystem::is_empty(root.File("run/can/can0")); }));
    EXPECT_EQ(RunProcess({StartTruck, "--check"}, Env()).err, "");
    ASSERT_TRUE(StartFirst()) << ReadFile(output);
    EXPECT_TRUE(watcher.Running());
    first->Kill(SIGTERM);
    EXPECT_EQ(first->Wait(60s), 143);

    // A peer that may send on can1 (this test): the start refuses, naming it, and how to
    // go on: the settings are the root's own, so another root or the peer's end.
    setenv("COREDATA_CAN_SIM_DIR", root.File("run/can").c_str(), 1);
    auto sender = std::make_unique<kit::Interfaces::CAN::SimCanDevice>("can1");
    unsetenv("COREDATA_CAN_SIM_DIR");
    const std::string self = std::to_string(getpid());
    const std::string program = std::filesystem::path(ReadFile("/proc/self/cmdline").c_str()).filename();
    const std::string refusal = "start-truck: sim:can1 of COREDATA_CAN_SIM_DIR=" + root.File("run/can") +
                                " has peers (" + program + " " + self +
                                "): another demo or a test runs there; start this one under a root of its own"
                                " (COREDATA_ROOT=<folder>), or stop them first (kill " +
                                self + ")\n";
    for (const std::string& how : {build.Path(), std::string("--check")}) {
        SCOPED_TRACE(how);
        const ProcessResult refused = RunProcess({StartTruck, how}, SecondEnv());
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_EQ(refused.err, refusal);
    }
    // The same bus named from the environment, as another root's: unsetting it takes the root's own.
    TempDir other;
    const ProcessResult refused = RunProcess(
        {StartTruck, "--check"}, {{"COREDATA_ROOT", other.Path()}, {"COREDATA_CAN_SIM_DIR", root.File("run/can")}});
    EXPECT_NE(refused.err.find("; start this one without the settings that lead there (unset COREDATA_CAN_SIM_DIR: it "
                               "then takes those of " +
                               other.Path() + "), or stop them first (kill " + self + ")\n"),
              std::string::npos)
        << refused.err;
    sender.reset();
    EXPECT_EQ(RunProcess({StartTruck, "--check"}, Env()).exitStatus, 0);
}

// A configuration that does not parse: the control program reports a fatal error, and
// the starter says so in place of the spreading truck, ends the demo with status 1, and
// the next start shows recovery mode.
TEST_F(DemoStart, AConfigurationThatDoesNotParseEndsTheDemoNamingTheErrorAndTheNextStartIsInRecoveryMode)
{
    LinkControlProgram();
    std::filesystem::create_directories(root.File("8350/etc"));
    WriteFile(root.File("8350/etc/8350_Config.xml"), BrokenConfiguration());

    ASSERT_TRUE(StartFirst()) << ReadFile(output);
    EXPECT_EQ(Ended(), 1) << ReadFile(output);
    const std::string said = ReadFile(output);
    EXPECT_EQ(said.find("The truck spreads"), std::string::npos) << said;
    EXPECT_NE(said.find("\nstart-truck: Trellidon reported a fatal error (XML: Failed to Parse XML Config File -- " +
                        root.File("8350/etc/8350_Config.xml") + ":"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("): nothing spreads, and its next start is in recovery mode; the demo ends with status 1\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(StarterLines().size(), 1u) << said;

    ASSERT_TRUE(StartFirst()) << ReadFile(output);
    ASSERT_TRUE(BannerShown()) << ReadFile(output);
    EXPECT_NE(ReadFile(output).find("\nThe control program runs in RECOVERY MODE: "), std::string::npos) << ReadFile(output);
    first->Kill(SIGTERM);
    EXPECT_EQ(first->Wait(60s), 143);
}

// The bus daemon killed: every program on the bus ends with it. The starter names each
// program that ended, one line each, the bus daemon as the one that ends the demo, and
// ends with its status, whatever it finds first; no job notice of the shell. (The
// starter is held while they end, so that it finds them all ended at once: the bus
// daemon, the control program and the persistence daemon, which end with the bus.)
TEST_F(DemoStart, TheBusDaemonKilledEndsTheDemoWithItsStatusNamingEveryProgramThatEnded)
{
    LinkControlProgram();
    ASSERT_TRUE(StartFirst()) << ReadFile(output);
    ASSERT_TRUE(BannerShown()) << ReadFile(output);
    const pid_t bus = PidOf("dbus-daemon"), control = PidOf("Trellidon"), store = PidOf("hoarvend");
    ASSERT_GT(bus, 0);
    // Each program runs under a keeper, the starter's child, which ends with it.
    const pid_t keepers[] = {Parent(bus), Parent(control), Parent(store)};
    first->Kill(SIGSTOP);
    kill(bus, SIGKILL);
    EXPECT_TRUE(WaitUntil(
        [&] { return std::all_of(std::begin(keepers), std::end(keepers), [](pid_t keeper) { return Gone(keeper); }); },
        60s));
    first->Kill(SIGCONT);
    EXPECT_EQ(first->Wait(60s), 137) << ReadFile(output);
    const auto lines = StarterLines();
    const auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("start-truck: dbus-daemon (pid " + std::to_string(bus) +
                    ") ended on signal 9 (SIGKILL) while the demo ran; the demo ends"))
        << ReadFile(output);
    EXPECT_TRUE(has("start-truck: Trellidon (pid " + std::to_string(control) + ") ended with status 255 while the demo ran"))
        << ReadFile(output);
    EXPECT_TRUE(has("start-truck: hoarvend (pid " + std::to_string(store) + ") ended with status 255 while the demo ran"))
        << ReadFile(output);
    for (const std::string& line : lines)
        EXPECT_NE(line.find(") ended "), std::string::npos) << line;
}

// Ctrl-C at the terminal (SIGINT to the starter's process group): the starter alone
// gets it and stops the programs in the reverse order (the control program on SIGTERM,
// its outputs off while the data store still answers); one line, status 130.
TEST_F(DemoStart, ACtrlCStopsTheProgramsInOrderWithOneLineAndStatus130)
{
    LinkControlProgram();
    StartInAGroupOfItsOwn(build.Path());
    ASSERT_TRUE(BannerShown()) << ReadFile(output);
    kill(-first->Pid(), SIGINT);
    EXPECT_EQ(first->Wait(60s), 130) << ReadFile(output);
    EXPECT_EQ(StarterLines(), std::vector<std::string>{"start-truck: the demo stopped on signal 2 (SIGINT)"})
        << ReadFile(output);
    const std::string said = ReadFile(output);
    EXPECT_NE(said.find("\nlog: Trellidon: Stopping on signal 15 (Terminated)\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("Stopping on signal 2 "), std::string::npos) << "only the starter got the SIGINT: " << said;
}

// Ctrl-C stops the persistence daemon through the system's last shutdown phase, not by a
// signal alone, which would end it without writing its delayed values: a delayed setting
// (30 s) made just before is in the store, with or without the control program (which
// declares the item the daemon reports on), and the stop says nothing more.
TEST_F(DemoStart, ACtrlCKeepsADelayedSettingMadeJustBefore)
{
    const std::string row = "Operation_TotalDistance_km";
    const struct {
        std::string value;
        bool control;
    } rounds[] = {{"1599.75", false}, {"1611.5", true}};
    for (const auto& [value, control] : rounds) {
        SCOPED_TRACE(control ? "with the control program" : "without the control program");
        if (control)
            LinkControlProgram();
        StartInAGroupOfItsOwn(build.Path());
        ASSERT_TRUE(BannerShown()) << ReadFile(output);
        ASSERT_EQ(RunKelvquin(Bus(), {"set", "double", row, value}), "");
        ASSERT_EQ(RunKelvquin(Bus(), {"get", "double", row}), value);
        kill(-first->Pid(), SIGINT);
        EXPECT_EQ(first->Wait(DemoStopLimit), 130) << ReadFile(output);
        EXPECT_EQ(Row(row), value + "\n") << ReadFile(output);
        EXPECT_EQ(StarterLines(), std::vector<std::string>{"start-truck: the demo stopped on signal 2 (SIGINT)"})
            << ReadFile(output);
    }
}

// The whole truck (this build's programs, the simulator among them) stopped as `timeout`
// and many supervisors stop a program: SIGTERM to the starter's whole process group. The
// log printer is a program of the demo, out of that group like the others, and stopped
// after them: the control program's last lines are shown, then the starter's one line;
// no word of the shell.
TEST_F(DemoStart, AStopOfTheStartersWholeProcessGroupStillShowsTheControlProgramsLastLines)
{
    StartInAGroupOfItsOwn(COREDATA_BINARY_DIR);
    ASSERT_TRUE(BannerShown()) << ReadFile(output);
    ASSERT_NE(ReadFile(output).find("\nThe truck spreads at 36 km/h."), std::string::npos) << ReadFile(output);
    kill(-first->Pid(), SIGTERM);
    EXPECT_EQ(Ended(), 143) << ReadFile(output);
    const std::string said = ReadFile(output);
    const std::string::size_type stopping = said.find("\nlog: Trellidon: Stopping on signal 15 (Terminated)\n");
    const std::string::size_type off = said.find("\nlog: Trellidon: Outputs off: ");
    const std::string::size_type end = said.find("\nstart-truck: the demo stopped on signal 15 (SIGTERM)\n");
    EXPECT_NE(stopping, std::string::npos) << said;
    EXPECT_NE(off, std::string::npos) << said;
    EXPECT_NE(said.find(" port frames sent with every port at 0\n", off), std::string::npos) << said;
    EXPECT_TRUE(stopping < off && off < end) << said;
    EXPECT_EQ(StarterLines(), std::vector<std::string>{"start-truck: the demo stopped on signal 15 (SIGTERM)"}) << said;
}

// The log printer killed: the starter names it like every program of the demo, says what
// that costs, and the demo goes on; no job notice of the shell at its end or at the stop.
TEST_F(DemoStart, TheLogPrinterKilledIsNamedAndTheDemoGoesOn)
{
    ASSERT_TRUE(StartFirst()) << ReadFile(output);
    const pid_t printer = PidOf("log");
    ASSERT_GT(printer, 0) << ReadFile(root.File("run/pids"));
    ExpectTheFirstReachable("before");
    kill(printer, SIGKILL);
    const std::string line = "start-truck: log (pid " + std::to_string(printer) +
                             ") ended on signal 9 (SIGKILL) while the demo ran: the programs' log lines are no longer "
                             "shown here, nor does a fatal error of Trellidon end the demo";
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(output).find("\n" + line + "\n") != std::string::npos; }, 30s))
        << ReadFile(output);
    EXPECT_TRUE(first->Running());
    EXPECT_EQ(RunKelvquin(Bus(), {"get", "string", "Config_TruckName"}), "Truck 12");
    first->Kill(SIGTERM);
    EXPECT_EQ(Ended(), 143);
    EXPECT_EQ(StarterLines(), (std::vector<std::string>{line, "start-truck: the demo stopped on signal 15 (SIGTERM)"}))
        << ReadFile(output);
}

// The simulated truck does not run (its script missing): no banner of a spreading truck,
// but its own line, the starter's one line that nothing spreads, and a status that is not 0.
// The simulator ends at once, the starter goes on starting the rest: which comes first is
// the machine's, and the starter's line says which. Ended before the starter found it
// ready, it is "before it was ready", and run/pids never comes, since the demo ends
// there; ended later, it is "before the truck spread", once every program has started.
TEST_F(DemoStart, WithoutTheSimulatedTruckNoBannerSaysItSpreadsAndTheDemoEndsWithItsReason)
{
    LinkControlProgram();
    Link("tools/canopen-node-sim/canopen-node-sim");
    const std::string script = root.File("no-such-script.txt");
    // Were a banner shown, the demo would end by itself after 30 s.
    const bool everyProgramStarted = StartFirst("30", {{"COREDATA_DEMO_SCRIPT", script}});
    EXPECT_EQ(Ended(), 1) << ReadFile(output);
    const std::string said = ReadFile(output);
    EXPECT_EQ(said.find("The truck spreads"), std::string::npos) << said;
    EXPECT_EQ(said.find("Ctrl-C stops everything."), std::string::npos) << said;
    EXPECT_NE(said.find("canopen-node-sim: cannot read the script " + script + "\n"), std::string::npos) << said;
    // Its keeper wrote its pid, whether or not run/pids came.
    const std::string simulator =
        "start-truck: canopen-node-sim (pid " + std::to_string(std::atoi(ReadFile(root.File("run/canopen-node-sim.pid")).c_str())) + ")";
    EXPECT_EQ(StarterLines(),
              std::vector<std::string>{simulator + (everyProgramStarted
                                                        ? " ended with status 1 before the truck spread: nothing spreads; "
                                                          "the demo ends"
                                                        : " ended with status 1 before it was ready; the demo ends")})
        << said;
}

// Two whole trucks started side by side, each on a root of its own, one with a
// configuration that does not parse: that one says why and ends within the time its
// stop may take, and the other spreads, each program of it on its own bus.
TEST_F(DemoStart, TwoDemosSideBySideOneWithABrokenConfigurationEachSpreadsOrSaysWhyNot)
{
    TempDir brokenRoot;
    std::filesystem::create_directories(brokenRoot.File("8350/etc"));
    WriteFile(brokenRoot.File("8350/etc/8350_Config.xml"), BrokenConfiguration());
    const std::string brokenOutput = brokenRoot.File("output.txt");
    const auto broken = StartDemo(COREDATA_BINARY_DIR, brokenOutput, {{"COREDATA_ROOT", brokenRoot.Path()}});
    ASSERT_TRUE(StartFirst("", {}, COREDATA_BINARY_DIR)) << ReadFile(output);

    const std::string ends = "): nothing spreads, and its next start is in recovery mode; the demo ends with status 1\n";
    EXPECT_TRUE(WaitForTheStarter(*broken, brokenOutput,
                                  [&] { return ReadFile(brokenOutput).find(ends) != std::string::npos; }))
        << ReadFile(brokenOutput);
    // A starter that says the demo ends ends, as soon as it has stopped the programs.
    EXPECT_EQ(broken->Wait(DemoStopLimit), 1) << ReadFile(brokenOutput);

    ASSERT_TRUE(BannerShown()) << ReadFile(output);
    EXPECT_NE(ReadFile(output).find("\nThe truck spreads at 36 km/h."), std::string::npos) << ReadFile(output);
    ExpectItServesAndStopsOnSigterm();
}

// A demo started again on its root right after the last one ended (its control program
// killed): the new bus daemon answers on the root's socket, every program connects to it
// and the demo starts.
TEST_F(DemoStart, AStartRightAfterTheLastEndedStarts)
{
    LinkControlProgram();
    ASSERT_TRUE(StartFirst()) << ReadFile(output);
    ASSERT_TRUE(BannerShown()) << ReadFile(output);
    kill(PidOf("Trellidon"), SIGKILL);
    EXPECT_EQ(Ended(), 137) << ReadFile(output);

    ASSERT_TRUE(StartFirst()) << ReadFile(output);
    ASSERT_TRUE(BannerShown()) << ReadFile(output);
    EXPECT_NE(ReadFile(output).find("\nNothing spreads: the control program runs, but the simulated truck"),
              std::string::npos)
        << ReadFile(output);
    ExpectItServesAndStopsOnSigterm();
}

// A sqlite3 on PATH in front of the real one (the next on PATH). Given the script named
// in STOP_IN as its standard input, it runs the script's first STOP_AT statements, then
// sends the signal STOP_WITH (its name) to the process group of its caller, the starter,
// as a Ctrl-C at the terminal reaches the foreground group, notes that in the file
// STOP_DONE, and runs the rest; it ends as the real one ends. Once the file is there, or
// given anything else, it is the real one.
const char* const SignallingSqlite = R"(#!/usr/bin/python3
import os, shutil, signal, sqlite3, subprocess, sys
here = os.path.dirname(os.path.abspath(__file__))
real = shutil.which("sqlite3", path=os.pathsep.join(
    folder for folder in os.environ["PATH"].split(os.pathsep) if os.path.abspath(folder or ".") != here))
try:
    script = os.path.basename(os.readlink("/proc/self/fd/0"))
except OSError:
    script = ""
done = os.environ["STOP_DONE"]
if script != os.environ["STOP_IN"] or os.path.exists(done):
    os.execv(real, [real] + sys.argv[1:])
statements, rest = [], ""
for line in sys.stdin:
    rest += line
    if sqlite3.complete_statement(rest):
        statements.append(rest)
        rest = ""
number, stop = int(os.environ["STOP_AT"]), signal.Signals[os.environ["STOP_WITH"]]
child = subprocess.Popen([real] + sys.argv[1:], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
# This one goes on passing statements, whatever becomes of the real one.
signal.signal(stop, signal.SIG_IGN)
child.stdin.write(("".join(statements[:number]) + ".print stop-here\n").encode())
child.stdin.flush()
for line in child.stdout:
    if line == b"stop-here\n":
        break
    sys.stdout.buffer.write(line)
os.killpg(os.getpgid(os.getppid()), stop)
open(done, "w").close()
try:
    child.stdin.write(("".join(statements[number:]) + rest).encode())
    child.stdin.close()
except BrokenPipeError:
    pass
sys.stdout.buffer.write(child.stdout.read())
sys.stdout.flush()
if child.wait() < 0:
    signal.signal(-child.returncode, signal.SIG_DFL)
    os.kill(os.getpid(), -child.returncode)
sys.exit(child.returncode)
)";

// A stop signal that reaches the starter (a Ctrl-C at the terminal, SIGTERM or SIGHUP to
// its process group) while its first start makes the store, in either script: the start
// ends with that signal's status and its one line, and leaves no store or a whole one,
// which the next start serves: every row that both scripts make, with the values of the
// truck's calibrations. (Made in place, the store was cut where the signal landed, and
// the next start served what was there.)
TEST_F(DemoStart, AStopSignalWhileTheFirstStartMakesTheStoreLeavesNoStoreOrAWholeOne)
{
    TempDir whole, bin;
    MakeStore(whole.Path(), TruckList(Env()).StoreScripts());
    const auto rows = [](const std::string& root) {
        return RunProcess({"sqlite3", root + "/8350/etc/config.db",
                           "SELECT id, value, type, commit_delay_secs, category FROM sysvar ORDER BY id"})
            .out;
    };
    const std::string made = rows(whole.Path());
    ASSERT_GT(Count(made, "\n"), 100u);
    // The rows the store lacks or holds otherwise, and those it holds besides: how many,
    // and the first few.
    const auto apart = [&](const std::string& root) {
        const std::string held = rows(root);
        std::string said;
        for (const bool lacking : {true, false}) {
            std::size_t count = 0;
            std::string first;
            std::istringstream lines(lacking ? made : held);
            for (std::string line; std::getline(lines, line);)
                if (("\n" + (lacking ? held : made)).find("\n" + line + "\n") == std::string::npos && count++ < 3)
                    first += "\n  " + line;
            said += std::to_string(count) + (lacking ? " rows lacking" : " rows besides") + first + "\n";
        }
        return said;
    };
    WriteProgram(bin.File("sqlite3"), SignallingSqlite);
    const struct {
        const char* name;
        int signal;
        const char* signalName;
        const char* script;
        int statement;
    } cases[] = {
        {"CtrlCInTheBaseStoresTransaction", SIGINT, "SIGINT", "demo-store.sql", 2},
        {"SigtermAfterTheTrucksFirstRow", SIGTERM, "SIGTERM", "demo-truck.sql", 1},
        {"HangUpAmongTheTrucksCalibrations", SIGHUP, "SIGHUP", "demo-truck.sql", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root.File("8350"));
        std::filesystem::remove(root.File("stopped"));
        StartInAGroupOfItsOwn(build.Path(), {{"PATH", bin.Path() + ":" + std::getenv("PATH")},
                                             {"STOP_IN", c.script},
                                             {"STOP_AT", std::to_string(c.statement)},
                                             {"STOP_WITH", c.signalName},
                                             {"STOP_DONE", root.File("stopped")}});
        EXPECT_EQ(Ended(), 128 + c.signal) << ReadFile(output);
        EXPECT_TRUE(FileExists(root.File("stopped"))) << ReadFile(output);
        EXPECT_EQ(StarterLines(), std::vector<std::string>{"start-truck: the demo stopped on signal " +
                                                           std::to_string(c.signal) + " (" + c.signalName + ")"})
            << ReadFile(output);
        EXPECT_FALSE(FileExists(root.File("8350/etc/config.db.making")));

        const bool next = StartFirst();
        EXPECT_TRUE(next) << ReadFile(output);
        EXPECT_EQ(apart(root.Path()), "0 rows lacking\n0 rows besides\n");
        if (next) {
            EXPECT_EQ(RunKelvquin(Bus(), {"get", "int", "Config_SpdType"}), "2");
            first->Kill(SIGTERM);
            EXPECT_EQ(Ended(), 143) << ReadFile(output);
        }
    }
}

// Two starts at once on a root whose lock file names a process that does not hold the lock
// (the starter of an earlier demo, which ended, or a process that has its pid since): the
// one that does not get the lock names the one that did, or no process, never the one of
// the file.
TEST_F(DemoStart, TwoStartsAtOnceOnARootWhoseLockNamesAnotherProcessNameTheLiveStarterOrNone)
{
    BackgroundProcess ended({"true"});
    ASSERT_EQ(ended.Wait(), 0);
    const NamedCase<pid_t> named[] = {{"AnEndedProcess", ended.Pid()}, {"AProcessWithoutTheLock", getpid()}};
    std::filesystem::create_directories(root.File("run"));
    for (const auto& [name, pid] : named) {
        SCOPED_TRACE(name);
        WriteFile(root.File("run/start-truck.lock"), std::to_string(pid) + " scripts/start-truck\n");
        const std::string otherOutput = root.File("other-output.txt");
        std::filesystem::remove(root.File("run/pids"));
        first = StartDemo(build.Path(), output, Env());
        auto other = StartDemo(build.Path(), otherOutput, Env());
        ASSERT_TRUE(WaitUntil([&] { return !first->Running() || !other->Running(); }, ProgramReadyLimit));
        const bool firstRefused = !first->Running();
        BackgroundProcess& refused = firstRefused ? *first : *other;
        BackgroundProcess& starter = firstRefused ? *other : *first;
        const std::string said = ReadFile(firstRefused ? output : otherOutput);
        EXPECT_EQ(refused.Wait(0s), 1) << said;
        const std::string live = std::to_string(starter.Pid());
        const std::string naming = "start-truck: a demo runs under " + root.Path() + " already (scripts/start-truck, pid " +
                                   live + "); stop it with Ctrl-C in its shell or kill " + live + ", then start again\n";
        const std::string none = "start-truck: a demo starts or runs under " + root.Path() +
                                 " already (its starter's pid is not known); stop it with Ctrl-C in its shell, then "
                                 "start again\n";
        EXPECT_TRUE(said == naming || said == none) << said;
        EXPECT_EQ(said.find(" " + std::to_string(pid)), std::string::npos) << said;

        ASSERT_TRUE(WaitForTheStarter(starter, firstRefused ? otherOutput : output,
                                      [&] { return FileExists(root.File("run/pids")); }));
        starter.Kill(SIGTERM);
        EXPECT_EQ(starter.Wait(DemoStopLimit), 143);
        first.reset();
    }
}

// Two starts at once that name one bus (a second root with the first one's exports) both
// find no bus answering there; the bus's lock, which a start takes before it sets up
// anything, makes the later one refuse. Here the test holds the lock, as a start that has
// not started its bus daemon yet.
TEST_F(DemoStart, AStartOnABusThatAnotherStartSetsUpRefusesBeforeItTouchesAnything)
{
    std::filesystem::create_directories(root.File("run"));
    const int lock = open(root.File("run/coredata-dbus.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    const std::string holder = std::to_string(getpid()) + " " + root.Path() + "\n";
    ASSERT_EQ(write(lock, holder.data(), holder.size()), static_cast<ssize_t>(holder.size()));
    TempDir other;
    const ProcessResult refused =
        RunProcess({StartTruck, build.Path()},
                   {{"COREDATA_ROOT", other.Path()}, {"COREDATA_BUS_ADDRESS", Bus()}, {"COREDATA_DEMO_SECONDS", "5"}});
    close(lock);
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.err, "start-truck: another demo starts or runs on the bus at COREDATA_BUS_ADDRESS=" + Bus() +
                               " (scripts/start-truck, pid " + std::to_string(getpid()) + ", under " + root.Path() +
                               "); start this one without the settings that lead there (unset COREDATA_BUS_ADDRESS: it "
                               "then takes those of " +
                               other.Path() + "), or stop it first\n");
    EXPECT_EQ(refused.out, "");
    EXPECT_FALSE(FileExists(other.File("run/pids")));
    EXPECT_FALSE(FileExists(root.File("run/coredata-dbus")));
}

// A setting made through kelvquin: the type, the item and the value.
struct Setting {
    std::string type;
    std::string id;
    std::string value;
};

// How a demo whose store another program holds, or whose persistence daemon does not
// answer, ends.
enum class Stop {
    // Ctrl-C, and another during the stop; the store held to the end.
    CtrlC,
    BusDaemonKilled,
    DataStoreKilled,
    // Ctrl-C at a terminal, which is closed while the stop waits for the persistence
    // daemon (a hang-up then, and a dead output); the store let go after that.
    TerminalClosedDuringTheStop,
    // The output through `2>&1 | tee`, which the Ctrl-C ends, and another Ctrl-C while
    // the stop waits for the persistence daemon; the store let go after that.
    PipeClosedAtTheCtrlC,
    // The same through `| tee`, standard error still at the terminal: the log lines are
    // lost, the starter's are not, and nothing else comes there.
    LogPipeClosedAtTheCtrlC,
    // The terminal closed: the hang-up stops the demo; the store let go once the stop
    // waits for the persistence daemon.
    HangUp,
    // The starter killed, and the advice of the refused start after it followed as
    // printed while the store is still held, in a shell without the root's setting (the
    // root given on the command line of the start): the stop says on its own output
    // what it lost, with status 1.
    StarterKilledAndItsAdviceFollowed,
    // The persistence daemon stopped (SIGSTOP) after it wrote the setting of no delay:
    // the delayed ones are lost with it, and named; the store is not held.
    PersistenceNotAnswering,
    // The same, killed (SIGKILL) by another once the stop waits for it: the wait ends,
    // and the delayed settings it had not written are named.
    PersistenceKilledDuringTheStop,
    // The data store, or the bus daemon, stopped (SIGSTOP) at the Ctrl-C: it answers
    // nothing during the stop, which ends within StalledStopLimit all the same, asks one
    // question, claims nothing of what was pending, and ends the data store and the bus
    // first, so that the persistence daemon ends with them and writes its values.
    DataStoreHeldDuringTheStop,
    BusHeldDuringTheStop,
    // The bus daemon killed once the stop waits for the persistence daemon (the store
    // held): no question without a bus, the daemon ends with it and names the rows.
    BusDaemonKilledDuringTheStop,
    // Ctrl-C with the store free, and the starter held once "HoarvendShutdown" reads
    // true (its kelvquin makes settings before it answers): a delayed setting and one of
    // no delay made after the daemon reported every value written, which the data store
    // acknowledges all the same.
    SettingsAfterTheShutdownPhase,
};

class DemoStopWithTheStoreHeld : public DemoStart, public ::testing::WithParamInterface<NamedCase<Stop>> {
protected:
    // The starter's kelvquin (the build's): the built one, which, once its answer to
    // the starter's question whether "HoarvendShutdown" is true is "true", first makes
    // the settings and notes their statuses in `made`, a line each.
    void SettingsBeforeTheAnswerThatTheShutdownIsDone(const std::vector<Setting>& settings, const std::string& made)
    {
        const std::string built = "'" + BuiltProgram("tools/kelvquin/kelvquin") + "'";
        std::string script = "#!/bin/sh\n"
                             "answer=$(" + built + " \"$@\") || exit $?\n"
                             "if [ \"$*\" = 'get bool HoarvendShutdown' ] && [ \"$answer\" = true ] && [ ! -e '" +
                             made + "' ]; then\n";
        for (const Setting& setting : settings)
            script += "  " + built + " set " + setting.type + " " + setting.id + " '" + setting.value + "'; echo \"" +
                      setting.id + " $?\" >>'" + made + ".new'\n";
        script += "  mv '" + made + ".new' '" + made + "'\nfi\n[ -z \"$answer\" ] || printf '%s\\n' \"$answer\"\n";
        const std::string kelvquin = build.File("tools/kelvquin/kelvquin");
        std::filesystem::remove(kelvquin);
        WriteProgram(kelvquin, script);
    }

    // Once the stop asked the persistence daemon for its last shutdown phase and waits
    // for it to report every value written.
    bool StopWaitsForThePersistenceDaemon() const
    {
        return WaitUntil([&] { return RunKelvquin(Bus(), {"get", "bool", "Shutdown3Active"}) == "true"; }, DemoStopLimit);
    }
};

// Settings the data store acknowledged, then the demo ends with the store held by another
// program (the persistence daemon keeps the rows and tries them every second) or with
// the persistence daemon stopped. Ctrl-C's stop waits for the daemon's shutdown phase,
// which cannot end, then ends the data store under it; with the bus or the data store
// killed the daemon ends by itself while the starter stops the rest. Either way the
// daemon ends on its own, tries the rows once more and names those it could not write in
// one line, or, not answering, is ended by a signal and the starter names what that
// loses. Whatever becomes of the starter's output (a closed terminal, a pipe whose reader
// ended), and after a starter that was killed, whose refused successor's advice is
// followed: the end leaves no process of the root running and the store's lock free, and
// each row holds its setting or a line names it. With the store free, the settings the
// data store acknowledges after the daemon reported its shutdown phase are kept too: the
// data store ends before the daemon, which writes them as it ends with it.
TEST_P(DemoStopWithTheStoreHeld, EachAcknowledgedSettingIsKeptOrNamed)
{
    const Stop stop = GetParam().value;
    LinkControlProgram();
    // The settings made after the daemon reported every value written, and their statuses.
    const std::vector<Setting> late = {{"double", "Operation_TotalDistance_km", "1612.5"},
                                       {"string", "Config_TruckName", "Truck 15"}};
    const std::string lateMade = root.File("late-settings.txt");
    if (stop == Stop::SettingsAfterTheShutdownPhase)
        SettingsBeforeTheAnswerThatTheShutdownIsDone(late, lateMade);
    if (stop == Stop::TerminalClosedDuringTheStop || stop == Stop::HangUp)
        StartBehind(Output::Terminal);
    else if (stop == Stop::PipeClosedAtTheCtrlC)
        StartBehind(Output::Pipe);
    else if (stop == Stop::LogPipeClosedAtTheCtrlC)
        StartBehind(Output::LogPipe);
    else
        StartInAGroupOfItsOwn(build.Path());
    ASSERT_TRUE(BannerShown()) << ReadFile(output);
    const pid_t starter = stop == Stop::TerminalClosedDuringTheStop || stop == Stop::HangUp ||
                                  stop == Stop::PipeClosedAtTheCtrlC || stop == Stop::LogPipeClosedAtTheCtrlC
                              ? StarterPid()
                              : first->Pid();
    const bool held = stop != Stop::PersistenceNotAnswering && stop != Stop::PersistenceKilledDuringTheStop &&
                      stop != Stop::DataStoreHeldDuringTheStop && stop != Stop::BusHeldDuringTheStop &&
                      stop != Stop::SettingsAfterTheShutdownPhase;
    std::optional<HeldStore> store;
    if (held) {
        store.emplace(root);
        ASSERT_TRUE(store->Held());
    }
    std::vector<Setting> settings = {{"string", "Config_TruckName", "Truck 14"},
                                     {"double", "Operation_TotalDistance_km", "1599.75"},
                                     {"double", "DirectLiquidRemaining_L", "12.5"}};
    for (const auto& setting : settings)
        ASSERT_EQ(RunKelvquin(Bus(), {"set", setting.type, setting.id, setting.value}), "");
    if (held) {
        // The daemon has met the held store.
        ASSERT_TRUE(WaitUntil(
            [&] { return ReadFile(output).find("\nlog: hoarvend: Writing Config_TruckName failed") != std::string::npos; },
            60s))
            << ReadFile(output);
    } else {
        // The row of no delay is written; the delayed ones wait for theirs.
        ASSERT_TRUE(WaitUntil([&] { return Row("Config_TruckName") == "Truck 14\n"; }, 60s)) << ReadFile(output);
        if (stop == Stop::PersistenceNotAnswering || stop == Stop::PersistenceKilledDuringTheStop)
            kill(PidOf("hoarvend"), SIGSTOP);
    }

    int status = 0;
    auto signalled = std::chrono::steady_clock::now();
    std::string advised; // what following the refused start's advice said
    switch (stop) {
    case Stop::CtrlC:
        kill(-starter, SIGINT);
        // Said once the wait has lasted 2 s.
        ASSERT_TRUE(WaitUntil(
            [&] { return ReadFile(output).find("\nstart-truck: waiting for hoarvend (pid ") != std::string::npos; },
            DemoStopLimit))
            << ReadFile(output);
        kill(-starter, SIGINT);
        status = 130;
        break;
    case Stop::BusDaemonKilled:
        kill(PidOf("dbus-daemon"), SIGKILL);
        status = 137;
        break;
    case Stop::DataStoreKilled:
        // The control program ends with the data store, and the demo with it.
        kill(PidOf("quindelad"), SIGKILL);
        status = 255;
        break;
    case Stop::TerminalClosedDuringTheStop:
    case Stop::PipeClosedAtTheCtrlC:
    case Stop::LogPipeClosedAtTheCtrlC:
        Do("ctrl-c");
        ASSERT_TRUE(StopWaitsForThePersistenceDaemon()) << ReadFile(output);
        // The terminal closed (a hang-up with it), or a second Ctrl-C after the pipe's end.
        Do(stop == Stop::TerminalClosedDuringTheStop ? "close" : "ctrl-c");
        store->Release();
        status = 130;
        break;
    case Stop::HangUp:
        Do("close");
        ASSERT_TRUE(StopWaitsForThePersistenceDaemon()) << ReadFile(output);
        store->Release();
        status = 129;
        break;
    case Stop::StarterKilledAndItsAdviceFollowed: {
        first->Kill(SIGKILL);
        ASSERT_EQ(first->Wait(60s), -1);
        const ProcessResult refused = RunProcess({StartTruck, "--check"}, Env());
        EXPECT_EQ(refused.exitStatus, 1);
        // "...: stop them with <command> (as ...), then start again"
        const std::string::size_type from = refused.err.find(": stop them with ");
        const std::string::size_type to = refused.err.find(" (as ", from);
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << refused.err;
        const std::string advice = refused.err.substr(from + 17, to - from - 17);
        // As printed, it names the root (else it would stop a demo of the tree's own root).
        ASSERT_EQ(advice.rfind("COREDATA_ROOT=" + root.Path() + " ", 0), 0u) << advice;
        const ProcessResult followed = RunProcess({"/bin/sh", "-c", advice});
        EXPECT_EQ(followed.exitStatus, 1) << advice << ": " << followed.out << followed.err;
        advised = followed.out + followed.err;
        break;
    }
    case Stop::PersistenceNotAnswering:
    case Stop::SettingsAfterTheShutdownPhase:
        kill(-starter, SIGINT);
        status = 130;
        break;
    case Stop::PersistenceKilledDuringTheStop:
    case Stop::BusDaemonKilledDuringTheStop:
        kill(-starter, SIGINT);
        ASSERT_TRUE(StopWaitsForThePersistenceDaemon()) << ReadFile(output);
        kill(PidOf(stop == Stop::BusDaemonKilledDuringTheStop ? "dbus-daemon" : "hoarvend"), SIGKILL);
        // From within the wait for the persistence daemon's report.
        signalled = std::chrono::steady_clock::now();
        status = 130;
        break;
    case Stop::DataStoreHeldDuringTheStop:
    case Stop::BusHeldDuringTheStop:
        kill(-starter, SIGINT);
        kill(PidOf(stop == Stop::BusHeldDuringTheStop ? "dbus-daemon" : "quindelad"), SIGSTOP);
        status = 130;
        break;
    }
    if (stop != Stop::StarterKilledAndItsAdviceFollowed) {
        EXPECT_EQ(first->Wait(DemoStopLimit), status) << ReadFile(output);
    }
    // The seconds from the stop's signal (or the kill during it) to the starter's end.
    const double stopped = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    EXPECT_TRUE(WaitUntil([&] { return RootProcesses().empty(); }, 60s))
        << RootProcesses().size() << " processes of the root run on: " << ReadFile(output) << advised;
    EXPECT_TRUE(StoreLockFree());
    if (store)
        store->Release();
    if (stop == Stop::SettingsAfterTheShutdownPhase) {
        // The data store acknowledged each late setting, which is kept now in place of the earlier.
        EXPECT_EQ(ReadFile(lateMade), "Operation_TotalDistance_km 0\nConfig_TruckName 0\n") << ReadFile(output);
        EXPECT_EQ(StarterLines(), std::vector<std::string>{"start-truck: the demo stopped on signal 2 (SIGINT)"})
            << ReadFile(output);
        for (const Setting& setting : late)
            for (Setting& kept : settings)
                if (kept.id == setting.id)
                    kept = setting;
    }
    // The stop's own lines: those of the advice's when it was followed.
    const std::string said = stop == Stop::StarterKilledAndItsAdviceFollowed ? advised : ReadFile(output);
    for (const auto& setting : settings) {
        EXPECT_TRUE(Row(setting.id) == setting.value + "\n" || NamedUnwritten(setting.id, setting.value, said))
            << setting.id << ": " << Row(setting.id) << said;
    }
    // The starter asks nothing without a bus, and its questions' lines stay out of the
    // log: kelvquin's lines come only from the frames of the persistence daemon and the
    // control program, which set the fatal-error flag through it as they fail (without a
    // bus, each once).
    EXPECT_LE(Count(said, "\nlog: kelvquin: "), 2u) << said;
    if (stop == Stop::CtrlC) {
        // The stop's long wait is said once it lasts, and so is the stop going on at the
        // second Ctrl-C.
        const std::string hoarvend = "hoarvend (pid " + std::to_string(PidOf("hoarvend")) + ")";
        EXPECT_NE(said.find("\nstart-truck: waiting for " + hoarvend +
                            " to write every value the data store acknowledged, at most "),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("\nstart-truck: signal 2 (SIGINT) during the stop: the stop goes on, waiting for " + hoarvend +
                            " to write every value the data store acknowledged, at most "),
                  std::string::npos)
            << said;
    }
    if (stop == Stop::LogPipeClosedAtTheCtrlC) {
        // Each line at the terminal after the Ctrl-C names its program: the starter's, no
        // traceback of the log printer, whose output ended.
        const std::string after = said.substr(said.find("Ctrl-C stops everything.\n"));
        EXPECT_EQ(after.find("Traceback"), std::string::npos) << after;
        EXPECT_NE(after.find("\nstart-truck: signal 2 (SIGINT) during the stop: the stop goes on"), std::string::npos)
            << after;
        EXPECT_NE(after.find("\nstart-truck: the demo stopped on signal 2 (SIGINT)\n"), std::string::npos) << after;
    }
    const std::string hoarvend = "start-truck: hoarvend (pid " + std::to_string(PidOf("hoarvend")) + ")";
    if (stop == Stop::PersistenceNotAnswering) {
        EXPECT_NE(said.find("\n" + hoarvend +
                            " did not end within 5 s of the data store's end; its signal loses the values it had not "
                            "written: "),
                  std::string::npos)
            << said;
    }
    if (stop == Stop::PersistenceKilledDuringTheStop) {
        // Said with what it lost, and the stop's wait for its report ended with it: the
        // stop ends before that wait would have run out.
        EXPECT_LT(stopped, ProgramEndLimit.count()) << said;
        EXPECT_NE(said.find("\n" + hoarvend +
                            " ended on signal 9 (SIGKILL) during the stop; its end lost the values it had not written: "),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find(hoarvend + " did not report every value written"), std::string::npos) << said;
    }
    if (stop == Stop::DataStoreHeldDuringTheStop || stop == Stop::BusHeldDuringTheStop) {
        EXPECT_LT(stopped, StalledStopLimit.count()) << said;
        // One question went unanswered (said once it had waited 2 s), and none was asked after it.
        EXPECT_EQ(Count(said, "\nstart-truck: waiting for the data store to answer ("), 1u) << said;
        EXPECT_NE(said.find("\nstart-truck: the data store did not answer kelvquin "), std::string::npos) << said;
        EXPECT_NE(said.find(" has not written yet is not known; the data store and the bus end first"), std::string::npos)
            << said;
        EXPECT_EQ(said.find("pending"), std::string::npos) << said;
    }
}

const NamedCase<Stop> Stops[] = {
    {"CtrlC", Stop::CtrlC},
    {"BusDaemonKilled", Stop::BusDaemonKilled},
    {"DataStoreKilled", Stop::DataStoreKilled},
    {"TerminalClosedDuringTheStop", Stop::TerminalClosedDuringTheStop},
    {"PipeClosedAtTheCtrlC", Stop::PipeClosedAtTheCtrlC},
    {"LogPipeClosedAtTheCtrlC", Stop::LogPipeClosedAtTheCtrlC},
    {"HangUp", Stop::HangUp},
    {"StarterKilledAndItsAdviceFollowed", Stop::StarterKilledAndItsAdviceFollowed},
    {"PersistenceNotAnswering", Stop::PersistenceNotAnswering},
    {"PersistenceKilledDuringTheStop", Stop::PersistenceKilledDuringTheStop},
    {"DataStoreHeldDuringTheStop", Stop::DataStoreHeldDuringTheStop},
    {"BusHeldDuringTheStop", Stop::BusHeldDuringTheStop},
    {"BusDaemonKilledDuringTheStop", Stop::BusDaemonKilledDuringTheStop},
    {"SettingsAfterTheShutdownPhase", Stop::SettingsAfterTheShutdownPhase},
};
INSTANTIATE_TEST_SUITE_P(Stops, DemoStopWithTheStoreHeld, ::testing::ValuesIn(Stops), CaseName());

} // namespace
