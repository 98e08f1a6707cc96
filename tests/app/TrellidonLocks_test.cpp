// A lock that a program of the truck cannot take for any reason other than another
// running instance (a folder where the lock file should be, a read-only folder, a lock
// file the program may not open) is a refusal: one line on standard error naming the
// lock file and why, status 1, the fatal-error flag untouched (the fatal-error client at
// the root is never run, the store's row stays false), so the start after the repair is
// a normal one. Where the test runs as root, which any folder lets write, the rows of
// permissions run the program as an unprivileged user.
#include "support/DBusDaemon.h"
#include "support/HoarvendProcess.h"
#include "support/Kelvquin.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/QuindeladProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace trellidon_locks_test {
namespace {

using namespace coredata::test;

const char* const SetPriv = "/usr/bin/setpriv";
// The user and group of the unprivileged rows ("nobody").
const char* const Nobody = "65534";

struct Refusal {
    const char* name;
    const char* program; // below the build folder
    // Makes the lock unusable, and repairs it; the paths are those of the run.
    std::function<void(const std::string& lock)> breakLock;
    const char* lockBelowRoot; // the lock file's path below the root, or nullptr for can0's
    bool byPermission;         // holds for an unprivileged user only
    const char* line;          // with <L> for the lock file's path
};

const Refusal Refusals[] = {
    {"TrellidonLockIsAFolder", "app/Trellidon", [](const std::string& lock) { std::filesystem::create_directories(lock); },
     "/run/Trellidon.lock", false,
     "Trellidon: Cannot hold the lock of this root (cannot open <L>: Is a directory); this one ends without starting"},
    {"TrellidonRunFolderReadOnly", "app/Trellidon",
     [](const std::string& lock) {
         const std::string folder = lock.substr(0, lock.rfind('/'));
         std::filesystem::create_directories(folder);
         chmod(folder.c_str(), 0555);
     },
     "/run/Trellidon.lock", true,
     "Trellidon: Cannot hold the lock of this root (cannot open <L>: Permission denied); this one ends without "
     "starting"},
    {"TrellidonLockNotOpenable", "app/Trellidon",
     [](const std::string& lock) {
         std::filesystem::create_directories(lock.substr(0, lock.rfind('/')));
         WriteFile(lock, "1\n");
         chmod(lock.c_str(), 0);
     },
     "/run/Trellidon.lock", true,
     "Trellidon: Cannot hold the lock of this root (cannot open <L>: Permission denied); this one ends without "
     "starting"},
    {"BusLockIsAFolder", "app/Trellidon", [](const std::string& lock) { std::filesystem::create_directories(lock); }, nullptr, false,
     "Trellidon: Cannot hold the lock of CAN bus sim:can0 (cannot open <L>: Is a directory); this one ends without "
     "starting"},
    {"HoarvendLockIsAFolder", "persistence/hoarvend", [](const std::string& lock) { std::filesystem::create_directories(lock); },
     "/8350/etc/config.db.lock", false,
     "hoarvend: Cannot hold the lock of <S> (cannot open <L>: Is a directory); this one ends without serving it"},
};

std::string Replaced(std::string text, const std::string& mark, const std::string& by)
{
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
        text.replace(at, mark.size(), by);
    return text;
}

// What is in the way goes: a folder or a file, made writable first.
void Repair(const std::string& lock)
{
    chmod(lock.substr(0, lock.rfind('/')).c_str(), 0755);
    RunProcess({"rm", "-rf", lock});
}

TEST(ProgramLocks, ALockThatCannotBeTakenIsARefusalInOneLineAndTheNextStartIsNormal)
{
    KelvquinRecorder recorder;
    const std::string root = recorder.Root();
    MakeStore(root, {"persistence/demo-store.sql"});
    TempDir canDir, logDir;
    DBusDaemon bus;
    QuindeladProcess server{bus.Address()};
    const Environment env{{"COREDATA_BUS_ADDRESS", bus.Address()}, {"COREDATA_ROOT", root},
                          {"COREDATA_CAN0", "sim:can0"},           {"COREDATA_CAN1", "sim:can1"},
                          {"COREDATA_CAN_SIM_DIR", canDir.Path()}, {"COREDATA_HALT_COMMAND", "true"}};
    const bool privileged = geteuid() == 0;
    if (privileged) {
        // The unprivileged rows' program reaches its root and the simulated buses' folder.
        chmod(root.c_str(), 0755);
        chmod(canDir.Path().c_str(), 0755);
    }

    for (const Refusal& row : Refusals) {
        SCOPED_TRACE(row.name);
        // One that did start is ended after 30 s.
        std::vector<std::string> argv{BuiltProgram(row.program), "--no-daemon"};
        if (row.byPermission && privileged) {
            if (access(SetPriv, X_OK) != 0) {
                std::cout << row.name << ": not run, as root without " << SetPriv << " to run as another user\n";
                continue;
            }
            argv.insert(argv.begin(), {SetPriv, std::string("--reuid=") + Nobody, std::string("--regid=") + Nobody,
                                       "--clear-groups", "--"});
        }
        argv.insert(argv.begin(), {"timeout", "30"});
        const std::string lock = row.lockBelowRoot ? root + row.lockBelowRoot : canDir.File(".can0.lock");
        row.breakLock(lock);
        const ProcessResult refused = RunProcess(argv, env);
        Repair(lock);

        EXPECT_EQ(refused.signal, 0);
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_EQ(refused.err,
                  Replaced(Replaced(row.line, "<L>", lock), "<S>", root + "/8350/etc/config.db") + "\n");
    }
    EXPECT_TRUE(recorder.Calls().empty()) << "no fatal error was reported";
    EXPECT_EQ(RunProcess({"sqlite3", root + "/8350/etc/config.db",
                          "SELECT value FROM sysvar WHERE id = 'FatalSystemError'"})
                  .out,
              "0\n");

    // Repaired: the persistence daemon serves the store and the control program starts
    // in normal mode.
    HoarvendProcess hoarvend(root, env);
    LogListener logs(logDir.File("trellidon.sock"));
    Environment programEnv = env;
    programEnv["COREDATA_LOG_SOCKET"] = logs.SocketPath();
    BackgroundProcess program({BuiltProgram("app/Trellidon"), "--no-daemon"}, programEnv);
    ASSERT_TRUE(logs.WaitFor("started"));
    bool normal = false;
    for (const auto& raw : logs.Lines())
        normal = normal || ParseSyslogLine(raw).text == "started";
    EXPECT_TRUE(normal) << "not in recovery mode";
    program.Kill(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
}

} // namespace
} // namespace trellidon_locks_test
