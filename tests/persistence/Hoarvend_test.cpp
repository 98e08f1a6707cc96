// The built persistence daemon against a real bus daemon, the real data-store
// server and a store file under a test root. The test talks to the data store
// through a raw bus client; the daemon's log lines come back through a socket.

#include "DataStoreItems.h"
#include "StoreFile.h"
#include "ThisProcess.h"
#include "support/DBusDaemon.h"
#include "support/HoarvendProcess.h"
#include "support/Kelvquin.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/QuindeladProcess.h"
#include "support/RawBusClient.h"
#include "support/TempDir.h"

#include "kit/InstanceLock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <sys/mount.h>
#include <sys/stat.h>
#include <syslog.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace coredata::test;
using W = WireArg;

std::string DaemonProgram()
{
    return BuiltProgram("persistence/hoarvend");
}

// A row's failure as the daemon logs it, up to its cause.
std::string WriteFailure(const std::string& id)
{
    return "Writing " + id + " failed; the value is kept and the row is tried again every second: ";
}

// The root folder's fatal-error client only records its calls.
std::string MakeRoot(const KelvquinRecorder& recorder)
{
    std::filesystem::create_directories(recorder.Root() + "/8350/etc");
    return recorder.Root();
}

// A small tmpfs over a folder for the length of a test, where the test may
// mount one; the daemon, which holds files there, ends before it is unmounted.
class SmallFileSystem {
public:
    SmallFileSystem(const std::string& folder, std::unique_ptr<BackgroundProcess>& daemon)
        : folder(folder), daemon(daemon),
          mounted(mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=512k") == 0),
          refusal(mounted ? std::string() : std::strerror(errno))
    {
    }
    ~SmallFileSystem()
    {
        if (!mounted)
            return;
        daemon.reset();
        umount2(folder.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mounted; }
    // Why it could not be mounted.
    const std::string& Refusal() const { return refusal; }
    // Read-only from now on, as the kernel remounts a file system with errors;
    // no file may be open for writing on it.
    bool RemountReadOnly() { return Remount(MS_RDONLY); }
    // Read-write again, as a repaired file system is remounted.
    bool RemountReadWrite() { return Remount(0); }

private:
    bool Remount(unsigned long readOnly)
    {
        return mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | readOnly | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }

    std::string folder;
    std::unique_ptr<BackgroundProcess>& daemon;
    bool mounted;
    std::string refusal;
};

class HoarvendTest : public ::testing::Test {
protected:
    HoarvendTest() : HoarvendTest("") {}
    // On a bus with these rules of policy as well (DBusDaemon).
    explicit HoarvendTest(const std::string& busPolicy) : bus(busPolicy) { store.Add("Sync", "int32", "0", 0, 0); }

    Environment DaemonEnvironment(const std::string& logSocket)
    {
        return {{"COREDATA_BUS_ADDRESS", bus.Address()}, {"COREDATA_ROOT", root}, {"COREDATA_LOG_SOCKET", logSocket}};
    }

    // The daemon in the foreground, working in the root folder, started through
    // the wrapper's command when there is one; returns once it has logged "started".
    void StartDaemon(std::vector<std::string> wrapper = {})
    {
        logs = std::make_unique<LogListener>(logDir.File("hoarvend-" + std::to_string(++starts) + ".sock"));
        wrapper.insert(wrapper.end(), {"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" --no-daemon", root, DaemonProgram()});
        daemon = std::make_unique<BackgroundProcess>(wrapper, DaemonEnvironment(logs->SocketPath()));
        ASSERT_TRUE(logs->WaitFor("started", ProgramStartLimitMs)) << "hoarvend did not start";
    }

    // The daemon in the foreground on a root of its own, on this bus; returns its log
    // once it has logged "started" (at once, without `waitForStart`).
    std::unique_ptr<LogListener> StartIn(const std::string& otherRoot, const std::string& name, bool waitForStart = true)
    {
        auto log = std::make_unique<LogListener>(logDir.File(name + std::to_string(++starts) + ".sock"));
        daemon = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" --no-daemon", otherRoot, DaemonProgram()},
            Environment{{"COREDATA_BUS_ADDRESS", bus.Address()},
                        {"COREDATA_ROOT", otherRoot},
                        {"COREDATA_LOG_SOCKET", log->SocketPath()}});
        if (waitForStart) {
            EXPECT_TRUE(log->WaitFor("started", ProgramStartLimitMs)) << "hoarvend did not start";
        }
        return log;
    }

    // The store of a row of the tests of a store replaced: rows <id>A to <id>C written
    // at once and <id>D an hour after a change, all 0.
    static void AddRowsAToD(const std::string& file, const std::string& id)
    {
        StoreFile store(file);
        for (const char* column : {"A", "B", "C"})
            store.Add(id + column, "int32", "0", 0);
        store.Add(id + "D", "int32", "0", 3600);
    }

    // The daemon started on the root with "HoarvendShutdown" false, and the first
    // settings of the rows (A 1, B 2, D 4, C 3) made, once the file at the path holds them.
    void StartWithRowsAToD(const std::string& otherRoot, const std::string& path, const std::string& id,
                           std::unique_ptr<LogListener>& log)
    {
        ASSERT_FALSE(items.Declare("Bool", "HoarvendShutdown", W::Bool(false)).error);
        items.Write("Bool", "HoarvendShutdown", W::Bool(false));
        log = StartIn(otherRoot, "rows");
        items.Write("Int32", id + "A", W::Int32(1));
        items.Write("Int32", id + "B", W::Int32(2));
        items.Write("Int32", id + "D", W::Int32(4));
        items.Write("Int32", id + "C", W::Int32(3));
        ASSERT_TRUE(WaitUntil([&] { return StoreFile(path, false).Value(id + "C") == "3"; })) << "hoarvend is stuck";
    }

    // The values the data store acknowledged last of the rows <id>A to <id>D.
    static std::map<std::string, std::string> LastOfRowsAToD()
    {
        return {{"A", "11"}, {"B", "12"}, {"C", "3"}, {"D", "4"}};
    }

    // After the shutdown's last phase the data store ends, and with it the daemon, which
    // names no value lost; both are started again on the root, and the rows are declared
    // with the values last acknowledged.
    void EndAndStartAgainWithRowsAToD(const std::string& otherRoot, std::unique_ptr<LogListener>& log,
                                      const std::string& id)
    {
        server.reset();
        EXPECT_EQ(daemon->Wait(std::chrono::seconds(60)), 0) << "hoarvend did not end with the data store";
        EXPECT_FALSE(log->WaitFor("unwritten", 0)) << "a value was lost";
        server = std::make_unique<QuindeladProcess>(bus.Address());
        log = StartIn(otherRoot, "again");
        for (const auto& [column, value] : LastOfRowsAToD())
            EXPECT_EQ(items.Read("Int32", id + column), value) << id + column;
        daemon.reset();
    }

    // Once the daemon has written this write of the sync row, it has handled
    // every write made before it.
    void Settle()
    {
        items.Write("Int32", "Sync", W::Int32(++syncs));
        ASSERT_TRUE(WaitUntil([&] { return store.Value("Sync") == std::to_string(syncs); })) << "hoarvend is stuck";
    }

    KelvquinRecorder recorder;
    std::string root = MakeRoot(recorder);
    TempDir logDir;
    StoreFile store{root + "/8350/etc/config.db"};
    DBusDaemon bus;
    std::unique_ptr<QuindeladProcess> server = std::make_unique<QuindeladProcess>(bus.Address());
    Items items{bus.Address()};
    std::unique_ptr<LogListener> logs;
    std::unique_ptr<BackgroundProcess> daemon;
    int starts = 0;
    int syncs = 0;
};

// --- Start -----------------------------------------------------------------

TEST_F(HoarvendTest, DeclaresTheDemoStoreBeforeTheLauncherRegainsControl)
{
    store.Exec("DROP TABLE sysvar");
    store.Exec(ReadFile(std::string(COREDATA_SOURCE_DIR) + "/persistence/demo-store.sql"));
    std::string pidFile = logDir.File("hoarvend.pid");
    LogListener startLog(logDir.File("daemon.sock"));
    ProcessResult launched = RunProcess({DaemonProgram(), "--pidfile", pidFile}, DaemonEnvironment(startLog.SocketPath()));
    ASSERT_EQ(launched.exitStatus, 0) << launched.err;

    // Read at once: the launcher returned only after the fork.
    EXPECT_EQ(items.Read("Bool", "FatalSystemError"), "false");
    EXPECT_EQ(items.Read("Bool", "ProperTrellidonShutdown"), "true");
    EXPECT_EQ(items.Read("Int32", "Config_WirelessEventLoggingMode"), "1");
    EXPECT_EQ(items.Read("Double", "Operation_TotalDistance_km"), "1532.25");
    EXPECT_EQ(items.Read("String", "Config_TruckName"), "\"Truck 12\"");
    EXPECT_EQ(items.Read("FileCommand", "DatabaseFileCommand"), "(1, \"\")");
    EXPECT_EQ(items.Read("Bool", "TransferSuccessful"), "false");

    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(pidFile).empty(); }, std::chrono::milliseconds(ProgramStartLimitMs)));
    pid_t pid = std::stoi(ReadFile(pidFile));
    ASSERT_TRUE(startLog.WaitFor("started", ProgramStartLimitMs));
    // The daemon in the background still holds the store.
    EXPECT_EQ(RunProcess({DaemonProgram(), "--no-daemon"}, DaemonEnvironment(startLog.SocketPath())).exitStatus, 1);
    EXPECT_EQ(::kill(pid, SIGKILL), 0);
}

TEST_F(HoarvendTest, EmptyTableStillServesFileCommands)
{
    store.Exec("DELETE FROM sysvar");
    StartDaemon();
    items.Command(1, logDir.File("export.db"));
    ASSERT_TRUE(WaitUntil([&] { return items.Read("Bool", "TransferSuccessful") == "true"; }));
    StoreFile exported(logDir.File("export.db"), false);
    EXPECT_TRUE(exported.Sysvar().empty());
}

TEST_F(HoarvendTest, UnknownTypeTagStopsTheStartBeforeAnyLaterRow)
{
    store.Add("Config_First", "int32", "1", 0);
    store.Add("Config_Odd", "integer", "2", 0);
    store.Add("Config_Later", "int32", "3", 0);
    LogListener startLog(logDir.File("failed.sock"));
    ProcessResult result = RunProcess({DaemonProgram(), "--no-daemon"}, DaemonEnvironment(startLog.SocketPath()));
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_TRUE(startLog.WaitFor("Unidentified type in database: id: Config_Odd value: 2 type: integer"));
    EXPECT_EQ(recorder.Calls(), (std::vector<std::string>{"set bool FatalSystemError 1"}));
    EXPECT_EQ(items.Read("Int32", "Config_First"), "1");
    EXPECT_EQ(items.Read("Int32", "Config_Later"), "<error>");
    EXPECT_EQ(items.Read("FileCommand", "DatabaseFileCommand"), "<error>");
}

// No bus where the settings point: the start stops, and the shell that started the
// daemon reads why, with the address it tried and the root of its store.
TEST_F(HoarvendTest, NoBusStopsTheStartAndSaysWhichAddressOnStandardError)
{
    const std::string nowhere = "unix:path=" + logDir.File("no-bus");
    LogListener startLog(logDir.File("no-bus.sock"));
    Environment env = DaemonEnvironment(startLog.SocketPath());
    env["COREDATA_BUS_ADDRESS"] = nowhere;
    const ProcessResult result = RunProcess({DaemonProgram(), "--no-daemon"}, env);
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_EQ(result.err, "hoarvend: stopped by an unhandled exception \"CoreData::Factory::ConnectionError\": "
                          "Connecting to to DBus bus (COREDATA_BUS_ADDRESS=" +
                              nowhere + ", COREDATA_ROOT=" + root + ")\n");
    EXPECT_TRUE(startLog.WaitFor("Connecting to to DBus bus"));
}

// A root with its folder but no store: the daemon says so and makes none, so that no
// empty file passes for a store at the next start (scripts/start-truck makes the demo's
// store only where there is none).
TEST_F(HoarvendTest, NoStoreStopsTheStartAndLeavesNoFileBehind)
{
    const std::string path = root + "/8350/etc/config.db";
    std::filesystem::remove(path);
    LogListener startLog(logDir.File("no-store.sock"));
    const ProcessResult result = RunProcess({DaemonProgram(), "--no-daemon"}, DaemonEnvironment(startLog.SocketPath()));
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_EQ(result.err, "hoarvend: stopped by an unhandled exception \"std::runtime_error\": No store at " + path +
                              ": there is no such file, and hoarvend makes none (COREDATA_BUS_ADDRESS=" + bus.Address() +
                              ", COREDATA_ROOT=" + root + ")\n");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(recorder.Calls(), (std::vector<std::string>{"set bool FatalSystemError 1"}));
    EXPECT_EQ(items.Read("Bool", "TransferSuccessful"), "<error>") << "nothing declared";
}

TEST_F(HoarvendTest, DeviceFilesPresentAtStartAreReported)
{
    std::filesystem::create_directories(root + "/dev");
    WriteFile(root + "/dev/usbdisk", "");
    WriteFile(root + "/dev/cellModemSerial", "");
    ASSERT_FALSE(items.Declare("Bool", "USB_DriveDetected", W::Bool(false)).error);
    // "CellAvailable" is declared by nobody: the daemon goes on without it.
    StartDaemon();
    EXPECT_TRUE(WaitUntil([&] { return items.Read("Bool", "USB_DriveDetected") == "true"; }));
    EXPECT_TRUE(logs->WaitFor("CellAvailable"));
    Settle();
    EXPECT_TRUE(daemon->Running());
}

// --- Commit ----------------------------------------------------------------

TEST_F(HoarvendTest, ImmediateRowsAreWrittenAtOnceAndEqualTextsAreNot)
{
    store.Add("Config_SpinnerAlarmLevel", "int32", "2", 0);
    store.Add("Config_TruckName", "string", "Truck 12", 0);
    StartDaemon();
    items.Write("Int32", "Config_SpinnerAlarmLevel", W::Int32(3));
    ASSERT_TRUE(WaitUntil([&] { return store.Value("Config_SpinnerAlarmLevel") == "3"; }));
    items.Write("Int32", "Config_SpinnerAlarmLevel", W::Int32(3));
    items.Write("String", "Config_TruckName", W::String("Truck 12"));
    Settle();
    EXPECT_EQ(store.Updates("Config_SpinnerAlarmLevel"), (std::vector<std::string>{"3"}));
    EXPECT_TRUE(store.Updates("Config_TruckName").empty());
}

TEST_F(HoarvendTest, DelayedRowsWaitAndAreWrittenOnceWithTheLastValue)
{
    store.Add("Operation_TotalDistance_km", "double", "10", 3600);
    StartDaemon();
    for (double distance : {10.5, 11.0, 11.25})
        items.Write("Double", "Operation_TotalDistance_km", W::Double(distance));
    Settle();
    EXPECT_TRUE(store.Updates("Operation_TotalDistance_km").empty());
    items.Write("Bool", "Shutdown0Active", W::Bool(true));
    Settle();
    EXPECT_EQ(store.Updates("Operation_TotalDistance_km"), (std::vector<std::string>{"11.25"}));
}

// Another connection holds the store longer than the daemon waits for it (an
// ordinary long transaction of the sqlite3 command-line tool does). Each row
// is written once; after the lock goes, the file follows with no further write.
// The lock goes only after the shutdown flush has tried the rows again, so what
// writes them then is the daemon's retry every second.
TEST_F(HoarvendTest, WritesRefusedByALockedStoreReachTheFileOnceTheLockGoes)
{
    store.Add("Config_TruckName", "string", "Truck 12", 0);
    store.Add("Operation_TotalDistance_km", "double", "10", 3600);
    StartDaemon();
    items.Write("Double", "Operation_TotalDistance_km", W::Double(12));

    store.Exec("BEGIN EXCLUSIVE");
    items.Write("String", "Config_TruckName", W::String("Truck 14"));
    ASSERT_TRUE(logs->WaitFor(WriteFailure("Config_TruckName")));
    items.Write("Bool", "Shutdown0Active", W::Bool(true));
    ASSERT_TRUE(logs->WaitFor(WriteFailure("Operation_TotalDistance_km")));
    // The daemon handles one write at a time: once it has logged a command that
    // needs no store, the flush and its own retry of the unwritten rows are over.
    items.Command(0, "after the flush");
    const std::string marker = "ProcessDatabaseFileCommand(): Unrecognized TransferType:0 Filename: after the flush.";
    ASSERT_TRUE(logs->WaitFor(marker));
    EXPECT_EQ(store.Value("Config_TruckName"), "Truck 12");
    EXPECT_EQ(store.Value("Operation_TotalDistance_km"), "10");
    store.Exec("COMMIT");

    EXPECT_TRUE(WaitUntil([&] { return store.Value("Config_TruckName") == "Truck 14"; }));
    EXPECT_TRUE(WaitUntil([&] { return store.Value("Operation_TotalDistance_km") == "12"; }));
    EXPECT_EQ(store.Updates("Config_TruckName"), (std::vector<std::string>{"Truck 14"}));

    // Each failure once, at error, with its cause; nothing critical.
    const std::string cause = "Running the statement failed: database is locked";
    EXPECT_EQ(LinesAt(*logs, LOG_ERR), (std::vector<std::string>{WriteFailure("Config_TruckName") + cause,
                                                                  WriteFailure("Operation_TotalDistance_km") + cause,
                                                                  marker + "\n"}));
    EXPECT_TRUE(LinesAt(*logs, LOG_CRIT).empty());
    EXPECT_TRUE(daemon->Running());
}

// The store on a small file system of its own, filled up while one write
// arrives and then freed.
TEST_F(HoarvendTest, WriteRefusedByAFullDiskReachesTheFileOnceThereIsRoom)
{
    const std::string folder = root + "/8350/etc";
    SmallFileSystem disk(folder, daemon);
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small tmpfs is not permitted here (" << disk.Refusal()
                     << "); the full-disk case needs it";

    StoreFile small(folder + "/config.db");
    small.Add("Config_TruckName", "string", "Truck 12", 0);
    StartDaemon();

    const std::string filler = folder + "/filler";
    {
        int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        std::string block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
    }
    items.Write("String", "Config_TruckName", W::String("Truck 14"));
    ASSERT_TRUE(logs->WaitFor(WriteFailure("Config_TruckName")));
    EXPECT_EQ(small.Value("Config_TruckName"), "Truck 12");

    ASSERT_EQ(unlink(filler.c_str()), 0);
    EXPECT_TRUE(WaitUntil([&] { return small.Value("Config_TruckName") == "Truck 14"; }));
    EXPECT_EQ(LinesAt(*logs, LOG_ERR).size(), 1u);
    EXPECT_TRUE(LinesAt(*logs, LOG_CRIT).empty());
    EXPECT_TRUE(daemon->Running());
}

// The store's folder read-only, as a file system remounted read-only after
// errors leaves it (where no file system can be mounted, a folder without write
// permission): the lock file cannot be made, yet SQLite reads the store. Every
// row is declared with its stored value, each write the store refuses is
// logged, and the daemon serves on.
TEST_F(HoarvendTest, ReadOnlyStoreFolderIsServedReadOnly)
{
    const std::string folder = root + "/8350/etc";
    const std::string path = folder + "/config.db";
    SmallFileSystem disk(folder, daemon);
    if (!disk.Mounted() && geteuid() == 0)
        GTEST_SKIP() << "mounting a small tmpfs is not permitted here (" << disk.Refusal()
                     << "), and as root a folder without write permission is still writable";
    {
        StoreFile file(path, disk.Mounted());
        file.Add("Config_TruckName", "string", "Truck 12", 0);
        file.Add("Operation_TotalDistance_km", "double", "10", 3600);
        file.Add("Config_DemoMode", "bool", "1", -1);
    }
    struct Writable {
        std::string folder;
        ~Writable()
        {
            if (!folder.empty())
                chmod(folder.c_str(), 0755);
        }
    } writable{disk.Mounted() ? std::string() : folder};
    if (disk.Mounted())
        ASSERT_TRUE(disk.RemountReadOnly()) << std::strerror(errno);
    else
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0) << std::strerror(errno);

    StartDaemon();
    EXPECT_TRUE(logs->WaitFor("Serving " + path + " read-only: it cannot be written (cannot open " + path + ".lock: "));
    EXPECT_EQ(items.Read("String", "Config_TruckName"), "\"Truck 12\"");
    EXPECT_EQ(items.Read("Double", "Operation_TotalDistance_km"), "10");
    EXPECT_EQ(items.Read("Bool", "Config_DemoMode"), "true");

    items.Write("String", "Config_TruckName", W::String("Truck 14"));
    items.Write("Bool", "Config_DemoMode", W::Bool(false));
    items.Write("Double", "Operation_TotalDistance_km", W::Double(11));
    items.Write("Bool", "Shutdown0Active", W::Bool(true));
    ASSERT_TRUE(logs->WaitFor(WriteFailure("Operation_TotalDistance_km")));
    const auto errors = LinesAt(*logs, LOG_ERR);
    ASSERT_EQ(errors.size(), 2u) << ::testing::PrintToString(errors);
    EXPECT_EQ(errors[0].rfind(WriteFailure("Config_TruckName"), 0), 0u) << errors[0];
    EXPECT_EQ(errors[1].rfind(WriteFailure("Operation_TotalDistance_km"), 0), 0u) << errors[1];
    EXPECT_TRUE(LinesAt(*logs, LOG_CRIT).empty());

    // The data store keeps the new values, the file its own.
    EXPECT_EQ(items.Read("String", "Config_TruckName"), "\"Truck 14\"");
    StoreFile file(path, false);
    EXPECT_EQ(file.Value("Config_TruckName"), "Truck 12");
    EXPECT_EQ(file.Value("Operation_TotalDistance_km"), "10");
    EXPECT_TRUE(daemon->Running());
}

// --- A store that takes writes only after the start ----------------------------

// What keeps the store from being written at the daemon's start, and is undone
// while it serves. The modes bind only a process without the right to override
// them: a daemon started as root runs without it.
enum class Unwritable { FileMode, FolderMode, FileSystem };

struct UnwritableStart {
    const char* name;
    Unwritable how;
    // A lock file left by an earlier daemon, so that the lock is held and only
    // the store's journal is refused.
    bool lockFileLeft;
    // The line at the start; <S> stands for the store, <F> for its folder.
    const char* line;
    // Whom a second daemon started meanwhile names as the one that serves the
    // store (no file names it where no lock file could be made, but it has the store
    // open); <P> stands for the first daemon's process id.
    const char* servedBy;
};

const UnwritableStart UnwritableStarts[] = {
    {"FileMode", Unwritable::FileMode, false, "Serving <S> read-only: it cannot be written (<S>: Permission denied)",
     "process <P> holds the lock on <S>.lock"},
    {"FolderMode", Unwritable::FolderMode, false,
     "Serving <S> read-only: it cannot be written (cannot open <S>.lock: Permission denied)",
     "process <P> holds the lock on <S>"},
    {"FolderModeWithTheLockFileLeft", Unwritable::FolderMode, true,
     "Serving <S> read-only: it cannot be written (its folder takes no new file: <F>: Permission denied)",
     "process <P> holds the lock on <S>.lock"},
    {"ReadOnlyFileSystem", Unwritable::FileSystem, false,
     "Serving <S> read-only: it cannot be written (cannot open <S>.lock: Read-only file system)",
     "process <P> holds the lock on <S>"},
};

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

void PrintTo(const UnwritableStart& start, std::ostream* out)
{
    *out << start.name;
}

// The daemon started on a store it cannot write, with a setting and a delayed
// value flushed by the first shutdown phase kept; SetWritable(true) undoes what
// kept it from writing.
class UnwritableAtStartTest : public HoarvendTest, public ::testing::WithParamInterface<UnwritableStart> {
protected:
    void SetUp() override
    {
        const UnwritableStart& c = GetParam();
        if (c.how == Unwritable::FileSystem) {
            disk.emplace(folder, daemon);
            if (!disk->Mounted())
                GTEST_SKIP() << "mounting a small tmpfs is not permitted here (" << disk->Refusal() << ")";
        }
        {
            // The fixture's store lies below the file system mounted over its folder.
            StoreFile file(path, disk.has_value());
            file.Add("Config_TruckName", "string", "Truck 12", 0);
            file.Add("Operation_TotalDistance_km", "double", "10", 3600);
        }
        if (c.lockFileLeft)
            std::ofstream{path + ".lock"};
        ASSERT_TRUE(SetWritable(false)) << std::strerror(errno);
        madeUnwritable = true;

        if (c.how != Unwritable::FileSystem) {
            if (geteuid() == 0)
                withoutOverride = {"setpriv", "--bounding-set", "-dac_override", "--"};
            // What the daemon will meet: the store's file opened for writing, a new file in its folder.
            std::vector<std::string> probe = withoutOverride;
            probe.insert(probe.end(),
                         {"/bin/sh", "-c",
                          c.how == Unwritable::FileMode
                              ? "if (exec 3>>\"$0\") 2>/dev/null; then echo writable; else echo refused; fi"
                              : "if (exec 3>\"$0/probe\") 2>/dev/null; then rm \"$0/probe\"; echo writable; "
                                "else echo refused; fi",
                          c.how == Unwritable::FileMode ? path : folder});
            ProcessResult probed;
            try {
                probed = RunProcess(probe);
            } catch (const std::exception& e) {
                GTEST_SKIP() << "without setpriv, root cannot run the daemon without the right to override file "
                                "modes ("
                             << e.what() << ")";
            }
            if (probed.out != "refused\n")
                GTEST_SKIP() << "the daemon cannot be kept from writing by a mode here ("
                             << (probed.out.empty() ? probed.err : "the probe could write") << ")";
        }

        StartDaemon(withoutOverride);
        items.Write("String", "Config_TruckName", W::String("Truck 14"));
        items.Write("Double", "Operation_TotalDistance_km", W::Double(11));
        items.Write("Bool", "Shutdown0Active", W::Bool(true));
        ASSERT_TRUE(logs->WaitFor(WriteFailure("Config_TruckName")));
        ASSERT_TRUE(logs->WaitFor(WriteFailure("Operation_TotalDistance_km")));
    }

    void TearDown() override
    {
        if (madeUnwritable)
            SetWritable(true);
    }

    bool SetWritable(bool writable)
    {
        switch (GetParam().how) {
        case Unwritable::FileMode:
            return chmod(path.c_str(), writable ? 0644 : 0444) == 0;
        case Unwritable::FolderMode:
            return chmod(folder.c_str(), writable ? 0755 : 0555) == 0;
        case Unwritable::FileSystem:
            return writable ? disk->RemountReadWrite() : disk->RemountReadOnly();
        }
        return false;
    }

    // Makes the store writable, and waits until the kept values have reached their rows.
    void TakesWritesAgain()
    {
        ASSERT_TRUE(SetWritable(true)) << std::strerror(errno);
        StoreFile file(path, false);
        ASSERT_TRUE(WaitUntil([&] {
            return file.Value("Config_TruckName") == "Truck 14" && file.Value("Operation_TotalDistance_km") == "11";
        })) << "the kept values never reached their rows";
    }

    // Once the daemon has logged a command that needs no store, it has handled every
    // write before it, while the store takes none as well.
    void Handled()
    {
        const std::string marker = "handled " + std::to_string(++syncs);
        items.Command(0, marker);
        ASSERT_TRUE(logs->WaitFor("Unrecognized TransferType:0 Filename: " + marker + ".")) << "hoarvend is stuck";
    }

    // The line with the test's store, folder and first daemon in place of <S>, <F> and <P>.
    std::string Expanded(const std::string& line)
    {
        return ReplaceAll(ReplaceAll(ReplaceAll(line, "<S>", path), "<F>", folder), "<P>",
                          std::to_string(daemon->Pid()));
    }

    const std::string folder = root + "/8350/etc";
    const std::string path = folder + "/config.db";
    std::optional<SmallFileSystem> disk;
    bool madeUnwritable = false;
    // The command that runs a daemon without the right to override file modes.
    std::vector<std::string> withoutOverride;
};

// Once the store takes writes, the kept values reach their rows with the retry every
// second, a later setting at its first try, and the store's lock is held by this daemon.
// The start said in one line that the store cannot be written.
TEST_P(UnwritableAtStartTest, KeptAndLaterSettingsReachTheStoreOnceItTakesWrites)
{
    const UnwritableStart& c = GetParam();
    ASSERT_TRUE(SetWritable(true)) << std::strerror(errno);
    const auto madeWritable = std::chrono::steady_clock::now();
    StoreFile file(path, false);
    EXPECT_TRUE(WaitUntil([&] {
        return file.Value("Config_TruckName") == "Truck 14" && file.Value("Operation_TotalDistance_km") == "11";
    })) << "the kept values never reached their rows";
    // Two retry periods on a machine at rest; the bound above allows for load.
    RecordProperty("KeptRowsWrittenAfterMs",
                   std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - madeWritable)
                                      .count()));

    const std::size_t errors = LinesAt(*logs, LOG_ERR).size();
    items.Write("String", "Config_TruckName", W::String("Truck 15"));
    EXPECT_TRUE(WaitUntil([&] { return file.Value("Config_TruckName") == "Truck 15"; }));
    EXPECT_EQ(LinesAt(*logs, LOG_ERR).size(), errors) << "the later setting was not written at its first try";
    EXPECT_EQ(file.Updates("Config_TruckName"), (std::vector<std::string>{"Truck 14", "Truck 15"}));

    std::vector<std::string> said;
    for (const auto& line : LinesAt(*logs, LOG_WARNING))
        if (line.find(path + " read-only") != std::string::npos)
            said.push_back(line);
    EXPECT_EQ(said, std::vector<std::string>{Expanded(c.line)});

    // The store is this daemon's: a second one is refused.
    LogListener secondLog(logDir.File("second.sock"));
    BackgroundProcess second({DaemonProgram(), "--no-daemon"}, DaemonEnvironment(secondLog.SocketPath()));
    EXPECT_EQ(second.Wait(), 1) << "a second hoarvend serves the store as well";
    EXPECT_TRUE(secondLog.WaitFor("Another hoarvend serves " + path + " already (process " +
                                  std::to_string(daemon->Pid()) + " holds the lock",
                                  1));
    EXPECT_TRUE(LinesAt(*logs, LOG_CRIT).empty());
    EXPECT_TRUE(daemon->Running());
}

// A file command is served as at the start whatever the store's connection has
// become: an export makes its file while the store cannot be written, and again once
// the store takes writes (and was opened anew for it).
TEST_P(UnwritableAtStartTest, AnExportMakesANewFileBeforeAndAfterTheStoreTakesWrites)
{
    const std::string before = logDir.File("before.db");
    items.Command(1, before);
    Handled();
    EXPECT_EQ(items.Read("Bool", "TransferSuccessful"), "true") << "the export while the store is read-only failed";
    ASSERT_TRUE(FileExists(before));
    EXPECT_EQ(StoreFile(before, false).Value("Config_TruckName"), "Truck 12");

    TakesWritesAgain();
    const std::string after = logDir.File("after.db");
    items.Command(1, after);
    Handled();
    EXPECT_EQ(items.Read("Bool", "TransferSuccessful"), "true") << "the export once the store takes writes failed";
    ASSERT_TRUE(FileExists(after));
    EXPECT_EQ(StoreFile(after, false).Value("Config_TruckName"), "Truck 14");
    EXPECT_EQ(StoreFile(after, false).Value("Operation_TotalDistance_km"), "11");
    EXPECT_TRUE(LinesAt(*logs, LOG_CRIT).empty());
}

// One daemon serves a store, also one that neither can lock (its folder takes no
// lock file): a second started while the first serves it read-only ends with status
// 1 before it declares anything, saying on standard error who serves the store. Once
// the store takes writes, the first writes what it kept, and a file command runs in it
// alone.
TEST_P(UnwritableAtStartTest, ASecondDaemonEndsAndFileCommandsRunInTheFirstAlone)
{
    LogListener secondLog(logDir.File("second.sock"));
    std::vector<std::string> command = withoutOverride;
    command.insert(command.end(), {"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" --no-daemon 2>\"$2\"", root,
                                   DaemonProgram(), logDir.File("second.err")});
    BackgroundProcess second(command, DaemonEnvironment(secondLog.SocketPath()));
    EXPECT_EQ(second.Wait(), 1) << "a second hoarvend serves the store as well";
    const std::string refusal =
        "Another hoarvend serves " + path + " already (" + Expanded(GetParam().servedBy) + "); this one ends without serving it";
    EXPECT_EQ(ReadFile(logDir.File("second.err")), "hoarvend: " + refusal + "\n");
    EXPECT_EQ(LinesAt(secondLog, LOG_ERR), std::vector<std::string>{refusal});

    TakesWritesAgain();
    items.Command(1, logDir.File("export.db"));
    Handled();
    EXPECT_EQ(items.Read("Bool", "TransferSuccessful"), "true");
    const std::string exporting = "ConfigurationDatabase::ExportDatabase - " + logDir.File("export.db");
    EXPECT_TRUE(logs->WaitFor(exporting, 0));
    for (const auto& line : secondLog.Lines())
        EXPECT_EQ(line.find("ExportDatabase"), std::string::npos) << "the second one ran the command too: " << line;
    EXPECT_TRUE(daemon->Running());
}

INSTANTIATE_TEST_SUITE_P(Hoarvend, UnwritableAtStartTest, ::testing::ValuesIn(UnwritableStarts),
                         [](const auto& info) { return std::string(info.param.name); });

// The lock file the daemon could not make, made and held by another process (root's,
// which the folder's mode does not bind) once the store takes writes: the daemon says
// once that it does not write the store while the lock is held elsewhere, keeps its
// rows, and writes them once the lock is free.
class LockFileHeldElsewhereTest : public UnwritableAtStartTest {};

TEST_P(LockFileHeldElsewhereTest, IsSaidOnceAndTheKeptRowsFollowOnceItIsFree)
{
    auto elsewhere = std::make_unique<kit::InstanceLock>(path + ".lock");
    ASSERT_TRUE(elsewhere->Held()) << elsewhere->Failure();
    ASSERT_TRUE(SetWritable(true)) << std::strerror(errno);
    const std::string waits = path + " is not written while its lock cannot be taken (" + ThisProcess() +
                              " holds the lock on " + path + ".lock); hoarvend tries again at its next write";
    ASSERT_TRUE(logs->WaitFor(waits)) << "the lock held elsewhere is not said";
    // The write asks for the lock again.
    items.Write("String", "Config_TruckName", W::String("Truck 14"));
    Handled();
    EXPECT_EQ(StoreFile(path, false).Value("Config_TruckName"), "Truck 12");
    auto errors = LinesAt(*logs, LOG_ERR);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), waits), 1);

    elsewhere.reset();
    TakesWritesAgain();
    errors = LinesAt(*logs, LOG_ERR);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), waits), 1);
}

INSTANTIATE_TEST_SUITE_P(Hoarvend, LockFileHeldElsewhereTest, ::testing::Values(UnwritableStarts[1]),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A store replaced, a store held at the end ---------------------------------

// A copy of the store renamed over it while the daemon serves it (a backup put
// back, an editor that saves through a new file): the daemon writes the new file
// from then on. A setting kept while another connection held the old file reaches
// the new one at the next retry, a later setting at once, the delayed value at the
// final phase, which then reports the store safe. The old file gets nothing more.
TEST_F(HoarvendTest, AStoreFileReplacedWhileServedIsWrittenFromThenOn)
{
    store.Add("Config_TruckName", "string", "Truck 12", 0);
    store.Add("Operation_TotalDistance_km", "double", "10", 3600);
    ASSERT_FALSE(items.Declare("Bool", "HoarvendShutdown", W::Bool(false)).error);
    StartDaemon();
    const std::string path = store.Path();
    items.Write("String", "Config_TruckName", W::String("Truck 13"));
    Settle();
    std::filesystem::copy_file(path, path + ".new");

    store.Exec("BEGIN EXCLUSIVE");
    items.Write("String", "Config_TruckName", W::String("Truck 14"));
    ASSERT_TRUE(logs->WaitFor(WriteFailure("Config_TruckName")));
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0) << std::strerror(errno);
    StoreFile replaced(path, false);
    EXPECT_TRUE(WaitUntil([&] { return replaced.Value("Config_TruckName") == "Truck 14"; }))
        << "the kept setting never reached the new file";
    store.Exec("COMMIT");

    items.Write("String", "Config_TruckName", W::String("Truck 15"));
    items.Write("Double", "Operation_TotalDistance_km", W::Double(11));
    items.Write("Bool", "Shutdown3Active", W::Bool(true));
    EXPECT_TRUE(WaitUntil([&] { return items.Read("Bool", "HoarvendShutdown") == "true"; }))
        << "the store was never reported safe";
    EXPECT_EQ(replaced.Updates("Config_TruckName"), (std::vector<std::string>{"Truck 13", "Truck 14", "Truck 15"}));
    EXPECT_EQ(replaced.Value("Operation_TotalDistance_km"), "11");
    EXPECT_EQ(store.Updates("Config_TruckName"), std::vector<std::string>{"Truck 13"}) << "the old file was written";
    const auto notices = LinesAt(*logs, LOG_NOTICE);
    EXPECT_EQ(std::count(notices.begin(), notices.end(),
                         path + " was replaced while it was served: the new file is written from now on"),
              1)
        << ::testing::PrintToString(notices);
    EXPECT_TRUE(daemon->Running());
}

// A store that cannot hold every value the data store acknowledged: the replacement
// renamed over it lacks rows, another connection deleted a row, or the replacement is
// no store (a text file, a database without `sysvar`). The daemon says so once, keeps
// the values, and "HoarvendShutdown" waits at the final phase; a row is never made. The
// store put back (the file renamed back, the row given back), every kept value reaches
// it and the store is reported safe. Then the data store ends, and with it the daemon,
// naming nothing lost; a new start on the same store, on a new data store, serves
// every row with every value acknowledged. One bus for the rows, each on a store and
// items of its own.
struct LostStoreRow {
    const char* name;
    // The store at <P>, its rows <Id>A to <Id>D and a copy of it from before the
    // settings at <P>.before: what happens to it, and how it is put back.
    std::function<void(const std::string& path, const std::string& id)> fault;
    std::function<void(const std::string& path, const std::string& id)> putBack;
    // What is said, with <P> and <Id> in place; how many rows "HoarvendShutdown" waits for.
    std::vector<std::string> lines;
    std::size_t unwritten;
};

void RenameAside(const std::string& path)
{
    ASSERT_EQ(std::rename(path.c_str(), (path + ".aside").c_str()), 0) << std::strerror(errno);
}
void RenameOver(const std::string& from, const std::string& path)
{
    ASSERT_EQ(std::rename(from.c_str(), path.c_str()), 0) << std::strerror(errno);
}
void RenameBack(const std::string& path, const std::string&)
{
    RenameOver(path + ".aside", path);
}

const std::string ReplacedLine = "<P> was replaced while it was served";
const std::string NotAStore = ReplacedLine + " by a file that is no store (";
const std::string KeptUntilBack =
    "): nothing is written to it, and the values of its 4 rows are kept until a store is back at <P>";

const LostStoreRow LostStoreRows[] = {
    {"ReplacementLacksRows",
     [](const std::string& path, const std::string& id) {
         StoreFile(path + ".before", false).Exec("DELETE FROM sysvar WHERE id IN ('" + id + "B', '" + id + "D')");
         RenameAside(path);
         RenameOver(path + ".before", path);
     },
     RenameBack,
     {ReplacedLine + ": the new file has no row for <Id>B, <Id>D; their values are kept until it has them",
      ReplacedLine + ": the new file is written from now on"},
     2},
    {"RowDeletedByAnotherConnection",
     [](const std::string& path, const std::string& id) {
         StoreFile(path, false).Exec("DELETE FROM sysvar WHERE id = '" + id + "B'");
     },
     [](const std::string& path, const std::string& id) { StoreFile(path, false).Add(id + "B", "int32", "0", 0); },
     {"Writing <Id>B failed; the value is kept and the row is tried again every second: <P> has no row <Id>B"},
     1},
    {"ReplacementIsATextFile",
     [](const std::string& path, const std::string&) {
         RenameAside(path);
         WriteFile(path + ".text", "config.db\n");
         RenameOver(path + ".text", path);
     },
     RenameBack,
     {NotAStore + "Error while executing sqlite3_prepare_v2(): file is not a database" + KeptUntilBack},
     4},
    {"ReplacementIsADatabaseWithoutSysvar",
     [](const std::string& path, const std::string&) {
         RenameAside(path);
         StoreFile(path + ".other", false).Exec("CREATE TABLE settings (id TEXT, value TEXT)");
         RenameOver(path + ".other", path);
     },
     RenameBack,
     {NotAStore + "it has no table sysvar" + KeptUntilBack},
     4},
};

TEST_F(HoarvendTest, AStoreThatCannotHoldEveryValueKeepsThemSaysSoAndGetsThemOncePutBack)
{
    int row = 0;
    for (const LostStoreRow& c : LostStoreRows) {
        SCOPED_TRACE(c.name);
        const std::string id = "Config_Lost" + std::to_string(++row);
        TempDir rowRoot;
        std::filesystem::create_directories(rowRoot.File("8350/etc"));
        const std::string path = rowRoot.File("8350/etc/config.db");
        AddRowsAToD(path, id);
        std::filesystem::copy_file(path, path + ".before");
        std::unique_ptr<LogListener> log;
        ASSERT_NO_FATAL_FAILURE(StartWithRowsAToD(rowRoot.Path(), path, id, log));

        c.fault(path, id);
        items.Write("Int32", id + "A", W::Int32(11));
        items.Write("Int32", id + "B", W::Int32(12));
        items.Write("Bool", "Shutdown3Active", W::Bool(true));
        ASSERT_TRUE(log->WaitFor("\"HoarvendShutdown\" waits until the store has taken every row; not written yet: " +
                                 std::to_string(c.unwritten)))
            << ::testing::PrintToString(log->Lines());
        EXPECT_EQ(items.Read("Bool", "HoarvendShutdown"), "false") << "reported safe";
        std::vector<std::string> said = LinesAt(*log, LOG_ERR);
        for (const auto& line : LinesAt(*log, LOG_NOTICE))
            if (line.find(" was replaced while it was served") != std::string::npos)
                said.push_back(line);
        std::vector<std::string> expected;
        for (const auto& line : c.lines)
            expected.push_back(ReplaceAll(ReplaceAll(line, "<P>", path), "<Id>", id));
        EXPECT_EQ(said, expected);

        c.putBack(path, id);
        EXPECT_TRUE(WaitUntil([&] { return items.Read("Bool", "HoarvendShutdown") == "true"; }))
            << "the store put back was never reported safe";
        EndAndStartAgainWithRowsAToD(rowRoot.Path(), log, id);
    }
}

// The store is the file at config.db, as the path is given, when the path is a link
// or a link is put there: whatever is put at config.db while the daemon serves it (a
// copy renamed over the link, the link led to a copy, a link to a copy renamed over
// the plain store and the true file put back) is the store from the next write on, as a
// file renamed over a plain store is, and every setting reaches the file at config.db,
// which the next start reads. The lines name config.db, never a file a link led to.
struct ServedPathRow {
    const char* name;
    // The store at <etc>/config.db is a link to <etc>/real.db at the start.
    bool link;
    // What is put at config.db after the first settings; <etc>/copy.db is a copy of the
    // store from before them.
    std::function<void(const std::string& etc)> fault;
    // What is put back after the next setting (nothing for none).
    std::function<void(const std::string& etc)> putBack;
    // How many times "... was replaced while it was served: the new file is written from
    // now on" is said.
    int replacedLines;
};

void LinkOver(const std::string& target, const std::string& path)
{
    ASSERT_EQ(symlink(target.c_str(), (path + ".link").c_str()), 0) << std::strerror(errno);
    RenameOver(path + ".link", path);
}

const ServedPathRow ServedPathRows[] = {
    {"ACopyRenamedOverTheLink", true, [](const std::string& etc) { RenameOver(etc + "/copy.db", etc + "/config.db"); },
     nullptr, 1},
    {"TheLinkLedToACopy", true, [](const std::string& etc) { LinkOver("copy.db", etc + "/config.db"); }, nullptr, 1},
    // The true file kept under another name of its own, as a move aside does.
    {"ALinkToACopyOverThePlainStoreThenTheTrueFilePutBack", false,
     [](const std::string& etc) {
         ASSERT_EQ(link((etc + "/config.db").c_str(), (etc + "/true.db").c_str()), 0) << std::strerror(errno);
         LinkOver("copy.db", etc + "/config.db");
     },
     [](const std::string& etc) { RenameOver(etc + "/true.db", etc + "/config.db"); }, 2},
};

TEST_F(HoarvendTest, WhateverIsPutAtTheStoresPathIsTheStoreAndNamedByThatPath)
{
    int row = 0;
    for (const ServedPathRow& c : ServedPathRows) {
        SCOPED_TRACE(c.name);
        const std::string id = "Config_Path" + std::to_string(++row);
        TempDir rowRoot;
        const std::string etc = rowRoot.File("8350/etc");
        std::filesystem::create_directories(etc);
        const std::string path = etc + "/config.db";
        AddRowsAToD(c.link ? etc + "/real.db" : path, id);
        if (c.link) {
            ASSERT_EQ(symlink("real.db", path.c_str()), 0) << std::strerror(errno);
        }
        std::filesystem::copy_file(path, etc + "/copy.db");
        const auto atPath = [&](const std::string& column) { return StoreFile(path, false).Value(id + column); };
        std::unique_ptr<LogListener> log;
        ASSERT_NO_FATAL_FAILURE(StartWithRowsAToD(rowRoot.Path(), path, id, log));

        c.fault(etc);
        items.Write("Int32", id + "A", W::Int32(11));
        EXPECT_TRUE(WaitUntil([&] { return atPath("A") == "11"; })) << "the setting never reached config.db";
        if (c.putBack)
            c.putBack(etc);
        items.Write("Int32", id + "B", W::Int32(12));
        EXPECT_TRUE(WaitUntil([&] { return atPath("B") == "12"; })) << "the setting never reached config.db";
        items.Write("Bool", "Shutdown3Active", W::Bool(true));
        EXPECT_TRUE(WaitUntil([&] { return items.Read("Bool", "HoarvendShutdown") == "true"; }))
            << "the store was never reported safe";
        for (const auto& [column, value] : LastOfRowsAToD())
            EXPECT_EQ(atPath(column), value) << id + column << " in config.db";

        std::vector<std::string> replaced;
        for (const auto& line : log->Lines())
            if (line.find(" was replaced while it was served") != std::string::npos)
                replaced.push_back(ParseSyslogLine(line).text);
        EXPECT_EQ(replaced,
                  std::vector<std::string>(c.replacedLines,
                                           path + " was replaced while it was served: the new file is written from now on"));
        EndAndStartAgainWithRowsAToD(rowRoot.Path(), log, id);
    }
}

// Another connection holds the store while many settings are acknowledged, then
// the bus ends: the daemon's end names every row it could not write within seconds
// (a store held for good refuses every row alike, so no try waits for it long),
// whatever their number.
TEST_F(HoarvendTest, EveryRowLeftUnwrittenIsNamedSoonAfterTheEnd)
{
    const int rows = 100;
    auto id = [](const char* kind, int row) { return std::string(kind) + std::to_string(1000 + row).substr(1); };
    store.Exec("BEGIN");
    for (int row = 0; row < rows; ++row) {
        store.Add(id("Config_Row", row), "int32", "0", 0);
        store.Add(id("Operation_Row", row), "int32", "0", 3600);
    }
    store.Exec("COMMIT");
    StartDaemon();
    for (int row = 0; row < rows; ++row)
        items.Write("Int32", id("Operation_Row", row), W::Int32(row + 1));
    store.Exec("BEGIN EXCLUSIVE");
    for (int row = 0; row < rows; ++row)
        items.Write("Int32", id("Config_Row", row), W::Int32(row + 1));
    const auto stopped = std::chrono::steady_clock::now();
    bus.Stop();

    // About a second on a machine at rest (recorded); the bound allows for load.
    EXPECT_EQ(daemon->Wait(std::chrono::seconds(20)), 255) << "hoarvend did not end within 20 s of the bus";
    RecordProperty("EndedAfterMs", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      std::chrono::steady_clock::now() - stopped)
                                                      .count()));
    store.Exec("COMMIT");
    const auto errors = LinesAt(*logs, LOG_ERR);
    ASSERT_FALSE(errors.empty());
    const std::string& end = errors.back();
    EXPECT_EQ(end.rfind("hoarvend ends with " + std::to_string(2 * rows) + " rows unwritten: ", 0), 0u) << end;
    std::vector<std::string> unnamed;
    for (int row = 0; row < rows; ++row) {
        for (const char* kind : {"Config_Row", "Operation_Row"}) {
            if (end.find(id(kind, row) + ",") == std::string::npos && end.find(id(kind, row) + ";") == std::string::npos)
                unnamed.push_back(id(kind, row));
        }
    }
    EXPECT_TRUE(unnamed.empty()) << unnamed.size() << " rows not named, such as " << unnamed.front();
    EXPECT_EQ(store.UpdateCount(), 0);
}

// --- One daemon per store ----------------------------------------------------

TEST_F(HoarvendTest, SecondDaemonOnTheSameStoreEndsBeforeDeclaringAnything)
{
    store.Add("Config_TruckName", "string", "Truck 12", 0);
    StartDaemon();
    // A row only a second daemon would declare.
    store.Add("Config_Later", "int32", "5", 0);

    LogListener secondLog(logDir.File("second.sock"));
    ProcessResult second = RunProcess({DaemonProgram(), "--no-daemon"}, DaemonEnvironment(secondLog.SocketPath()));
    EXPECT_EQ(second.signal, 0);
    EXPECT_NE(second.exitStatus, 0);
    ASSERT_TRUE(secondLog.WaitFor(root + "/8350/etc/config.db"));
    EXPECT_EQ(secondLog.Lines().size(), 1u);
    EXPECT_EQ(LinesAt(secondLog, LOG_ERR).size(), 1u);
    // The shell that started it reads why, naming the store, its lock file and the daemon that holds it.
    const std::string storePath = root + "/8350/etc/config.db";
    const std::string refusal = "Another hoarvend serves " + storePath + " already (process " +
                                std::to_string(daemon->Pid()) + " holds the lock on " + storePath +
                                ".lock); this one ends without serving it";
    EXPECT_EQ(second.err, "hoarvend: " + refusal + "\n");
    EXPECT_EQ(LinesAt(secondLog, LOG_ERR), std::vector<std::string>{refusal});
    EXPECT_EQ(items.Read("Int32", "Config_Later"), "<error>");
    // Not a fatal error of the system: the first daemon serves on.
    EXPECT_TRUE(recorder.Calls().empty());
    items.Write("String", "Config_TruckName", W::String("Truck 14"));
    EXPECT_TRUE(WaitUntil([&] { return store.Value("Config_TruckName") == "Truck 14"; }));
    EXPECT_TRUE(daemon->Running());
}

// Another program holds the store or the upgrade file when the daemon starts (a backup,
// an edit by hand in sqlite3): the daemon says so once, naming the file and its holder,
// waits however long that takes, and serves once the file is free, with every row; it is
// no failure of the system, so it neither ends as a crash nor sets "FatalSystemError".
// The holder is this test, with a transaction of its own connection: an exclusive one,
// which no read passes, or a write or a read that the upgrade file's import waits for.
struct HeldAtTheStart {
    const char* name;
    // The file held, in the root's /8350/etc, and how.
    const char* file;
    const char* begin;
    // An upgrade file sets the row to "Truck 99".
    bool upgrade;
};

const HeldAtTheStart HeldAtTheStarts[] = {
    {"ExclusiveBeforeTheRowsAreRead", "config.db", "BEGIN EXCLUSIVE", false},
    {"AWriteBeforeTheUpgradeFileIsImported", "config.db", "BEGIN IMMEDIATE", true},
    {"AReadBeforeTheUpgradeFileIsImported", "config.db", "BEGIN; SELECT count(*) FROM sysvar", true},
    {"TheUpgradeFileHeldExclusively", "upgrade.config", "BEGIN EXCLUSIVE", true},
};

TEST_F(HoarvendTest, AStoreHeldByAnotherProgramAtTheStartIsWaitedForAndThenServed)
{
    int row = 0;
    for (const HeldAtTheStart& c : HeldAtTheStarts) {
        SCOPED_TRACE(c.name);
        const std::string id = "Config_Held" + std::to_string(++row);
        KelvquinRecorder rowRecorder;
        const std::string etc = MakeRoot(rowRecorder) + "/8350/etc";
        StoreFile file(etc + "/config.db");
        file.Add(id, "string", "Truck 12", 0);
        if (c.upgrade)
            StoreFile(etc + "/upgrade.config").Add(id, "string", "Truck 99", 0);
        StoreFile held(etc + "/" + c.file, false);
        held.Exec(c.begin);
        auto log = StartIn(rowRecorder.Root(), "held", false);
        const std::string waits = etc + "/" + c.file + " is held by another program (" + ThisProcess() +
                                  " holds a lock on it): hoarvend waits until it is free";
        ASSERT_TRUE(log->WaitFor(waits)) << ::testing::PrintToString(log->Lines());
        EXPECT_TRUE(daemon->Running());
        EXPECT_FALSE(log->WaitFor("started", 0));
        held.Exec("ROLLBACK");

        ASSERT_TRUE(log->WaitFor("started")) << ::testing::PrintToString(log->Lines());
        EXPECT_EQ(items.Read("String", id), c.upgrade ? "\"Truck 99\"" : "\"Truck 12\"");
        EXPECT_EQ(FileExists(etc + "/upgrade.config"), false);
        items.Write("String", id, W::String("Truck 14"));
        EXPECT_TRUE(WaitUntil([&] { return file.Value(id) == "Truck 14"; })) << "the setting never reached its row";
        EXPECT_EQ(LinesAt(*log, LOG_WARNING), std::vector<std::string>{waits});
        EXPECT_TRUE(LinesAt(*log, LOG_ERR).empty()) << ::testing::PrintToString(LinesAt(*log, LOG_ERR));
        EXPECT_TRUE(LinesAt(*log, LOG_CRIT).empty()) << ::testing::PrintToString(LinesAt(*log, LOG_CRIT));
        EXPECT_TRUE(rowRecorder.Calls().empty()) << "\"FatalSystemError\" was set";
        EXPECT_TRUE(daemon->Running());
        daemon.reset();
    }
}

// Every delayed row has a timer; the start must not need a descriptor each.
TEST_F(HoarvendTest, StartsOnThousandsOfDelayedRowsUnderALowDescriptorLimit)
{
    store.Exec("BEGIN");
    for (int row = 0; row < 3000; ++row)
        store.Add("Config_Delayed" + std::to_string(row), "int32", std::to_string(row), 30);
    store.Exec("COMMIT");
    logs = std::make_unique<LogListener>(logDir.File("limited.sock"));
    daemon = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"/bin/sh", "-c", "cd \"$0\" && ulimit -n 256 && exec \"$1\" --no-daemon", root,
                                 DaemonProgram()},
        DaemonEnvironment(logs->SocketPath()));
    ASSERT_TRUE(logs->WaitFor("started", ProgramStartLimitMs)) << "hoarvend did not start";
    EXPECT_EQ(items.Read("Int32", "Config_Delayed2999"), "2999");
    items.Write("Int32", "Config_Delayed7", W::Int32(70));
    items.Write("Bool", "Shutdown0Active", W::Bool(true));
    EXPECT_TRUE(WaitUntil([&] { return store.Value("Config_Delayed7") == "70"; }));
}

// --- The bus ----------------------------------------------------------------

// When the bus goes, the daemon ends: no change could reach it again, while the
// data store would go on acknowledging them. What it holds is written first: a
// delayed value acknowledged before, and a row a lock left unwritten. It says why
// in one line and ends with a failure.
TEST_F(HoarvendTest, LostBusEndsTheDaemonOnceWhatItHoldsIsWritten)
{
    store.Add("Config_TruckName", "string", "Truck 12", 0, 2);
    store.Add("Operation_TotalDistance_km", "double", "10", 3600);
    StartDaemon();
    items.Write("Double", "Operation_TotalDistance_km", W::Double(11.5));
    store.Exec("BEGIN EXCLUSIVE");
    items.Write("String", "Config_TruckName", W::String("Truck 14"));
    ASSERT_TRUE(logs->WaitFor(WriteFailure("Config_TruckName")));
    store.Exec("COMMIT");
    bus.Stop();

    EXPECT_EQ(daemon->Wait(std::chrono::seconds(60)), 255);
    EXPECT_EQ(store.Value("Operation_TotalDistance_km"), "11.5");
    EXPECT_EQ(store.Value("Config_TruckName"), "Truck 14");
    const auto critical = LinesAt(*logs, LOG_CRIT);
    EXPECT_EQ(critical, std::vector<std::string>{"Unhandled exception \"CoreData::Factory::ConnectionError\"\n  what(): "
                                                 "The connection to the DBus bus is lost"});
    EXPECT_EQ(recorder.Calls(), (std::vector<std::string>{"set bool FatalSystemError 1"}));
}

// The same with the store held by another connection until the daemon has ended:
// the rows it could not write are named, once, in the end's line, and no line
// before it says that they will be written.
TEST_F(HoarvendTest, LostBusWithTheStoreLockedNamesTheRowsLeftUnwritten)
{
    store.Add("Config_TruckName", "string", "Truck 12", 0, 2);
    store.Add("Config_SpinnerAlarmLevel", "int32", "2", 0);
    store.Add("Operation_TotalDistance_km", "double", "10", 3600);
    StartDaemon();
    items.Write("Int32", "Config_SpinnerAlarmLevel", W::Int32(3));
    ASSERT_TRUE(WaitUntil([&] { return store.Value("Config_SpinnerAlarmLevel") == "3"; }));
    items.Write("Double", "Operation_TotalDistance_km", W::Double(11.5));
    store.Exec("BEGIN EXCLUSIVE");
    items.Write("String", "Config_TruckName", W::String("Truck 14"));
    ASSERT_TRUE(logs->WaitFor(WriteFailure("Config_TruckName")));
    bus.Stop();

    EXPECT_EQ(daemon->Wait(std::chrono::seconds(60)), 255);
    store.Exec("COMMIT");
    EXPECT_EQ(store.Value("Config_TruckName"), "Truck 12");
    EXPECT_EQ(store.Value("Operation_TotalDistance_km"), "10");
    const std::string cause = "Running the statement failed: database is locked";
    EXPECT_EQ(LinesAt(*logs, LOG_ERR),
              (std::vector<std::string>{WriteFailure("Config_TruckName") + cause,
                                        "hoarvend ends with 2 rows unwritten: Config_TruckName, "
                                        "Operation_TotalDistance_km; their values are lost"}));
    // After the row's failure, only the end's two lines.
    std::vector<std::string> after;
    bool failed = false;
    for (const auto& raw : logs->Lines()) {
        const std::string text = ParseSyslogLine(raw).text;
        if (failed)
            after.push_back(text);
        failed = failed || text.rfind(WriteFailure("Config_TruckName"), 0) == 0;
    }
    EXPECT_EQ(after, (std::vector<std::string>{"hoarvend ends with 2 rows unwritten: Config_TruckName, "
                                               "Operation_TotalDistance_km; their values are lost",
                                               "Unhandled exception \"CoreData::Factory::ConnectionError\"\n  what(): "
                                               "The connection to the DBus bus is lost"}));
}

// --- Rows that hold their values in another form ------------------------------

// Rows stored in other forms than the daemon writes ("0.0" for 0, as the demo
// store has its liquids) hold their values: nothing of them is lost while another
// connection holds the store locked. For each form a delayed row nobody writes and
// an immediate one a client writes with the value it holds, beside a delayed
// setting that is changed. When the bus goes, the end's line names the setting
// alone; at the final phase, with no change waiting, "HoarvendShutdown" turns true
// while the store is still locked. No line names the rows, and they keep their
// forms.
struct StoredForm {
    const char* text;
    double value;
};

const StoredForm StoredForms[] = {{"0.0", 0}, {"1.50", 1.5}, {"1e3", 1000}};

class StoredFormsTest : public HoarvendTest, public ::testing::WithParamInterface<bool> {
protected:
    static std::string Untouched(std::size_t form) { return "Config_Untouched" + std::to_string(form); }
    static std::string Echoed(std::size_t form) { return "Config_Echoed" + std::to_string(form); }
};

TEST_P(StoredFormsTest, RowsHoldingTheirValuesAreNeitherNamedNorWaitedFor)
{
    const bool busLost = GetParam();
    std::vector<std::string> holding;
    for (std::size_t form = 0; form < std::size(StoredForms); ++form) {
        store.Add(Untouched(form), "double", StoredForms[form].text, 30);
        store.Add(Echoed(form), "double", StoredForms[form].text, 0);
        holding.push_back(Untouched(form));
        holding.push_back(Echoed(form));
    }
    store.Add("Operation_TotalDistance_km", "double", "10", 3600);
    ASSERT_FALSE(items.Declare("Bool", "HoarvendShutdown", W::Bool(false)).error);
    StartDaemon();
    if (busLost)
        items.Write("Double", "Operation_TotalDistance_km", W::Double(11.5));
    Settle();

    store.Exec("BEGIN EXCLUSIVE");
    for (std::size_t form = 0; form < std::size(StoredForms); ++form)
        items.Write("Double", Echoed(form), W::Double(StoredForms[form].value));
    if (busLost) {
        // The daemon handles one write at a time: once it has logged a command
        // that needs no store, it has handled the writes before it.
        items.Command(0, "after the writes");
        ASSERT_TRUE(logs->WaitFor("Unrecognized TransferType:0 Filename: after the writes."));
        bus.Stop();
        EXPECT_EQ(daemon->Wait(std::chrono::seconds(60)), 255);
        EXPECT_EQ(LinesAt(*logs, LOG_ERR),
                  (std::vector<std::string>{"ProcessDatabaseFileCommand(): Unrecognized TransferType:0 Filename: after "
                                            "the writes.\n",
                                            "hoarvend ends with 1 row unwritten: Operation_TotalDistance_km; its value "
                                            "is lost"}));
    } else {
        items.Write("Bool", "Shutdown3Active", W::Bool(true));
        EXPECT_TRUE(WaitUntil([&] { return items.Read("Bool", "HoarvendShutdown") == "true"; }))
            << "the flag waits for the store";
        EXPECT_TRUE(LinesAt(*logs, LOG_ERR).empty()) << ::testing::PrintToString(LinesAt(*logs, LOG_ERR));
        EXPECT_FALSE(logs->WaitFor("\"HoarvendShutdown\" waits", 0));
    }
    store.Exec("COMMIT");
    for (std::size_t i = 0; i < holding.size(); ++i) {
        EXPECT_EQ(store.Value(holding[i]), StoredForms[i / 2].text) << holding[i];
        EXPECT_TRUE(store.Updates(holding[i]).empty()) << holding[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Hoarvend, StoredFormsTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "BusLost" : "FinalPhase"; });

// --- The data store ended ------------------------------------------------------

// The data store ends while the daemon serves it (killed here), and another starts
// on the bus, or none. The daemon's items are gone with it, and a new data store
// knows none of them: the daemon writes what it holds and ends at once, with one
// line and status 1, so that whatever starts the programs starts it again after
// the data store, where it declares every row before the control program declares
// its defaults. It is no fault of the system: "FatalSystemError" is left alone.
class DataStoreEndedTest : public HoarvendTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DataStoreEndedTest, EndsTheDaemonOnceWhatItHoldsIsWritten)
{
    const bool startedAgain = GetParam();
    store.Add("Config_TruckName", "string", "Truck 12", 0);
    store.Add("Operation_TotalDistance_km", "double", "10", 3600);
    StartDaemon();
    items.Write("Double", "Operation_TotalDistance_km", W::Double(11.5));
    items.Write("String", "Config_TruckName", W::String("Truck 14"));
    Settle();
    const std::size_t linesBefore = logs->Lines().size();

    server->Process().Kill(SIGKILL);
    EXPECT_EQ(server->Process().Wait(), -1);
    server.reset();
    if (startedAgain)
        server = std::make_unique<QuindeladProcess>(bus.Address());

    EXPECT_EQ(daemon->Wait(std::chrono::seconds(60)), 1);
    EXPECT_EQ(store.Value("Operation_TotalDistance_km"), "11.5");
    EXPECT_EQ(store.Value("Config_TruckName"), "Truck 14");
    const auto errors = LinesAt(*logs, LOG_ERR);
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_EQ(errors[0].rfind("The data store that hoarvend served has ended (", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("); hoarvend ends, to be started again after the data store and declare its rows there"),
              std::string::npos)
        << errors[0];
    EXPECT_EQ(logs->Lines().size(), linesBefore + 1) << "one line";
    EXPECT_TRUE(LinesAt(*logs, LOG_CRIT).empty());
    EXPECT_TRUE(recorder.Calls().empty()) << "FatalSystemError set";

    // Started again after the data store, the daemon serves it its rows.
    if (!startedAgain)
        server = std::make_unique<QuindeladProcess>(bus.Address());
    StartDaemon();
    EXPECT_EQ(items.Read("Double", "Operation_TotalDistance_km"), "11.5");
    EXPECT_EQ(items.Read("String", "Config_TruckName"), "\"Truck 14\"");
    items.Write("String", "Config_TruckName", W::String("Truck 15"));
    EXPECT_TRUE(WaitUntil([&] { return store.Value("Config_TruckName") == "Truck 15"; }));
}

INSTANTIATE_TEST_SUITE_P(Hoarvend, DataStoreEndedTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AnotherStarts" : "NoneStarts"; });

// After the shutdown's last phase the data store's end is the system's own (the demo
// ends its data store before the daemon): what came after "HoarvendShutdown", a
// delayed value too, is written as the daemon ends with it; one notice, status 0, and
// no line that calls for a new start.
TEST_F(HoarvendTest, AfterTheLastShutdownPhaseTheDaemonEndsWithItsDataStoreWritingWhatCameSince)
{
    store.Add("Config_TruckName", "string", "Truck 12", 0);
    store.Add("Operation_TotalDistance_km", "double", "10", 3600);
    ASSERT_FALSE(items.Declare("Bool", "HoarvendShutdown", W::Bool(false)).error);
    StartDaemon();
    items.Write("Bool", "Shutdown3Active", W::Bool(true));
    ASSERT_TRUE(WaitUntil([&] { return items.Read("Bool", "HoarvendShutdown") == "true"; }));
    items.Write("Double", "Operation_TotalDistance_km", W::Double(11.5));
    items.Write("String", "Config_TruckName", W::String("Truck 14"));
    const std::size_t linesBefore = logs->Lines().size();

    server->Process().Kill(SIGTERM);
    server->Process().Wait();
    server.reset();

    EXPECT_EQ(daemon->Wait(std::chrono::seconds(60)), 0);
    EXPECT_EQ(store.Value("Operation_TotalDistance_km"), "11.5");
    EXPECT_EQ(store.Value("Config_TruckName"), "Truck 14");
    const auto lines = logs->Lines();
    ASSERT_EQ(lines.size(), linesBefore + 1) << ::testing::PrintToString(lines);
    const auto notices = LinesAt(*logs, LOG_NOTICE);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().rfind("The data store that hoarvend served has ended (", 0), 0u) << notices.back();
    EXPECT_NE(notices.back().find(") after the shutdown's last phase; hoarvend ends"), std::string::npos)
        << notices.back();
    EXPECT_TRUE(LinesAt(*logs, LOG_ERR).empty()) << ::testing::PrintToString(LinesAt(*logs, LOG_ERR));
    EXPECT_TRUE(recorder.Calls().empty()) << "FatalSystemError set";
}

// The daemon held up (a stop signal here; a store locked for seconds does the
// same) while more of another item's values are written than the bus keeps for
// it, then settings. The bus drops the "Changed" beyond its limit, the settings'
// among them, and says nothing. Once the daemon goes on, it finds the gap in the
// numbers, takes every value from the data store again, and the settings reach
// their rows under their policies; "HoarvendShutdown" reports the store safe
// with the delayed one written.
class DroppedChangedTest : public HoarvendTest {};

TEST_F(DroppedChangedTest, SettingsWhoseChangedTheBusDroppedReachTheirRows)
{
    store.Add("Config_TruckName", "string", "Truck 12", 0);
    store.Add("Operation_TotalDistance_km", "double", "10", 3600);
    ASSERT_FALSE(items.Declare("Bool", "HoarvendShutdown", W::Bool(false)).error);
    ASSERT_FALSE(items.Declare("String", "Other_Bulk", W::String("")).error);
    StartDaemon();

    daemon->Kill(SIGSTOP);
    const auto queued = static_cast<std::size_t>(DBusDaemon::Limit("max_outgoing_bytes"));
    const std::string bulk(queued / 4 - 1024, 'b');
    for (int i = 0; i < 5; ++i)
        items.Write("String", "Other_Bulk", W::String(bulk + std::to_string(i)));
    items.Write("String", "Config_TruckName", W::String("Truck 14"));
    items.Write("Double", "Operation_TotalDistance_km", W::Double(11.5));
    daemon->Kill(SIGCONT);

    EXPECT_TRUE(WaitUntil([&] { return store.Value("Config_TruckName") == "Truck 14"; }));
    EXPECT_TRUE(logs->WaitFor("The bus dropped changes of the data store on their way to hoarvend"));
    items.Write("Bool", "Shutdown3Active", W::Bool(true));
    ASSERT_TRUE(WaitUntil([&] { return items.Read("Bool", "HoarvendShutdown") == "true"; }));
    EXPECT_EQ(store.Value("Operation_TotalDistance_km"), "11.5");
    EXPECT_EQ(store.Updates("Config_TruckName"), (std::vector<std::string>{"Truck 14"}));
    EXPECT_TRUE(LinesAt(*logs, LOG_CRIT).empty());
}

// The bus drops a large "Changed" beyond what it keeps for the daemon, while the
// small "ChangedNumber" after it may still fit once the daemon has read a little.
// Here the bus drops every "Changed" of one setting, for every client, by a rule of
// its policy, and lets its number through: the daemon finds a number without its
// "Changed" and takes the setting from the data store.
class DroppedChangedAloneTest : public HoarvendTest {
protected:
    DroppedChangedAloneTest()
        : HoarvendTest("    <deny receive_type=\"signal\" receive_member=\"Changed\" "
                       "receive_path=\"/com/quillanverto/CoreData/Datum/Config_TruckName\"/>\n")
    {
    }
};

TEST_F(DroppedChangedAloneTest, ASettingWhoseChangedAloneWasDroppedReachesItsRow)
{
    store.Add("Config_TruckName", "string", "Truck 12", 0);
    StartDaemon();
    RawBusClient watcher(bus.Address());
    watcher.AddMatch("type='signal',member='Changed'");

    items.Write("String", "Config_TruckName", W::String("Truck 14"));
    EXPECT_TRUE(WaitUntil([&] { return store.Value("Config_TruckName") == "Truck 14"; }));
    EXPECT_TRUE(logs->WaitFor("The bus dropped changes of the data store on their way to hoarvend"));
    for (const BusSignal& signal : watcher.TakeSignals())
        EXPECT_NE(signal.path, "/com/quillanverto/CoreData/Datum/Config_TruckName") << "the bus let its \"Changed\" through";
    EXPECT_EQ(store.Updates("Config_TruckName"), (std::vector<std::string>{"Truck 14"}));
    EXPECT_TRUE(LinesAt(*logs, LOG_CRIT).empty());
}

// The daemon held up while more of another item's values are written than the bus
// keeps for it, then two settings, one written at once and one after an hour,
// whose "Changed" and numbers the bus drops. The final shutdown phase is written
// this long after the daemon goes on ("while stopped": before, so that its
// "Changed" is dropped too). The store is safe only once the rows hold the
// settings: when "HoarvendShutdown" turns true, the rows hold them. With the store held by another connection from before the daemon goes
// on, the setting read again cannot be written yet: the flag waits for the row,
// and turns true once the lock has gone. A daemon of its own for each round, since
// each handles one final phase.
struct DroppedBeforeShutdown {
    const char* name;
    // After the daemon went on; -1: while it is still stopped.
    int delayMs;
    bool locked;
};

void PrintTo(const DroppedBeforeShutdown& c, std::ostream* os)
{
    *os << c.name;
}

class DroppedBeforeShutdownTest : public HoarvendTest, public ::testing::WithParamInterface<DroppedBeforeShutdown> {};

TEST_P(DroppedBeforeShutdownTest, StoreIsSafeOnlyWithTheDroppedValueInItsRow)
{
    const DroppedBeforeShutdown& c = GetParam();
    store.Add("LargeWing_Max", "int32", "0", 0, 3);
    store.Add("Operation_TotalDistance_km", "double", "10", 3600);
    ASSERT_FALSE(items.Declare("Bool", "HoarvendShutdown", W::Bool(false)).error);
    ASSERT_FALSE(items.Declare("Bool", "Shutdown3Active", W::Bool(false)).error);
    ASSERT_FALSE(items.Declare("String", "Other_Bulk", W::String("")).error);
    RawBusClient watcher(bus.Address());
    watcher.AddMatch("type='signal',member='Changed',path='/com/quillanverto/CoreData/Datum/HoarvendShutdown'");
    // The value of the flag's last "Changed" the test has taken.
    std::string flag = "false";
    auto flagged = [&](const std::string& value) {
        for (const BusSignal& signal : watcher.TakeSignals())
            if (!signal.args.empty())
                flag = signal.args[0];
        return flag == value;
    };
    const std::string bulk(1 << 20, 'b');
    const int bulkWrites = static_cast<int>(DBusDaemon::Limit("max_outgoing_bytes") / bulk.size()) + 4;

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int value = 100 + round;
        // The phase's item as the next start of the system finds it: the dropped
        // write of the final phase then shows as a change when it is read again.
        daemon.reset();
        items.Write("Bool", "Shutdown3Active", W::Bool(false));
        items.Write("Bool", "HoarvendShutdown", W::Bool(false));
        ASSERT_TRUE(WaitUntil([&] { return flagged("false"); }));
        StartDaemon();

        daemon->Kill(SIGSTOP);
        for (int i = 0; i < bulkWrites; ++i)
            items.Write("String", "Other_Bulk", W::String(bulk + std::to_string(i)));
        items.Write("Int32", "LargeWing_Max", W::Int32(value));
        items.Write("Double", "Operation_TotalDistance_km", W::Double(value + 0.5));
        if (c.locked)
            store.Exec("BEGIN EXCLUSIVE");
        if (c.delayMs < 0)
            items.Write("Bool", "Shutdown3Active", W::Bool(true));
        daemon->Kill(SIGCONT);
        if (c.delayMs >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
            items.Write("Bool", "Shutdown3Active", W::Bool(true));
        }

        if (c.locked) {
            // The setting has been read again and refused by the locked store.
            ASSERT_TRUE(logs->WaitFor(WriteFailure("LargeWing_Max"), 60000));
            EXPECT_FALSE(flagged("true")) << "safe without the setting's row";
            EXPECT_EQ(items.Read("Bool", "HoarvendShutdown"), "false");
            store.Exec("COMMIT");
        }
        ASSERT_TRUE(WaitUntil([&] { return flagged("true"); }, std::chrono::seconds(60)));
        EXPECT_EQ(store.Value("LargeWing_Max"), std::to_string(value));
        EXPECT_EQ(store.Value("Operation_TotalDistance_km"), std::to_string(value) + ".5");
        EXPECT_TRUE(logs->WaitFor("The bus dropped changes of the data store on their way to hoarvend", 0));
        EXPECT_TRUE(LinesAt(*logs, LOG_CRIT).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hoarvend, DroppedBeforeShutdownTest,
    ::testing::Values(DroppedBeforeShutdown{"At0ms", 0, false}, DroppedBeforeShutdown{"At100ms", 100, false},
                      DroppedBeforeShutdown{"At300ms", 300, false}, DroppedBeforeShutdown{"At1000ms", 1000, false},
                      DroppedBeforeShutdown{"WhileStoppedLocked", -1, true},
                      DroppedBeforeShutdown{"At0msLocked", 0, true}, DroppedBeforeShutdown{"At300msLocked", 300, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Shutdown --------------------------------------------------------------

class HoarvendShutdownTest : public HoarvendTest {
protected:
    void SetUp() override
    {
        store.Add("Operation_TotalDistance_km", "double", "10", 3600);
        store.Add("Config_TruckName", "string", "Truck 12", 0);
        // Declared by the control program in the system.
        ASSERT_FALSE(items.Declare("Bool", "HoarvendShutdown", W::Bool(false)).error);
        StartDaemon();
    }
};

TEST_F(HoarvendShutdownTest, TwoFirstPhaseWritesFlushTwice)
{
    items.Write("Double", "Operation_TotalDistance_km", W::Double(11));
    items.Write("Bool", "Shutdown0Active", W::Bool(true));
    items.Write("Double", "Operation_TotalDistance_km", W::Double(12));
    items.Write("Bool", "Shutdown0Active", W::Bool(true));
    Settle();
    EXPECT_EQ(store.Updates("Operation_TotalDistance_km"), (std::vector<std::string>{"11", "12"}));
    EXPECT_EQ(items.Read("Bool", "HoarvendShutdown"), "false");

    items.Command(1, logDir.File("export.db"));
    EXPECT_TRUE(WaitUntil([&] { return items.Read("Bool", "TransferSuccessful") == "true"; }));
}

TEST_F(HoarvendShutdownTest, FinalPhaseWrittenFalseStillCompletesTheShutdown)
{
    items.Write("Double", "Operation_TotalDistance_km", W::Double(11));
    items.Write("Bool", "Shutdown3Active", W::Bool(false));
    ASSERT_TRUE(WaitUntil([&] { return items.Read("Bool", "HoarvendShutdown") == "true"; }));
    EXPECT_EQ(store.Updates("Operation_TotalDistance_km"), (std::vector<std::string>{"11"}));

    // File commands are no longer served; immediate rows are still written.
    items.Command(1, logDir.File("export.db"));
    items.Write("String", "Config_TruckName", W::String("Truck 14"));
    Settle();
    EXPECT_FALSE(FileExists(logDir.File("export.db")));
    EXPECT_EQ(items.Read("Bool", "TransferSuccessful"), "false");
    EXPECT_EQ(store.Value("Config_TruckName"), "Truck 14");
}

// Another connection holds the store through the final phase. The store is safe
// only once it holds every value the data store acknowledged: "HoarvendShutdown"
// stays false while the rows are refused, and the daemon's retry, which writes
// them once the lock has gone, sets it.
TEST_F(HoarvendShutdownTest, FinalPhaseReportsTheStoreSafeOnlyOnceTheLockedStoreHasTakenEveryRow)
{
    items.Write("Double", "Operation_TotalDistance_km", W::Double(11));
    store.Exec("BEGIN EXCLUSIVE");
    items.Write("String", "Config_TruckName", W::String("Truck 14"));
    ASSERT_TRUE(logs->WaitFor(WriteFailure("Config_TruckName")));
    items.Write("Bool", "Shutdown3Active", W::Bool(true));
    // The final phase is over once it has said that it waits, or set the item.
    const std::string waits = "\"HoarvendShutdown\" waits until the store has taken every row; not written yet: 2";
    ASSERT_TRUE(WaitUntil([&] { return logs->WaitFor(waits, 0) || items.Read("Bool", "HoarvendShutdown") == "true"; }));
    EXPECT_EQ(items.Read("Bool", "HoarvendShutdown"), "false");
    EXPECT_EQ(store.Value("Config_TruckName"), "Truck 12");
    EXPECT_EQ(store.Value("Operation_TotalDistance_km"), "10");

    store.Exec("COMMIT");
    ASSERT_TRUE(WaitUntil([&] { return items.Read("Bool", "HoarvendShutdown") == "true"; }));
    EXPECT_EQ(store.Value("Config_TruckName"), "Truck 14");
    EXPECT_EQ(store.Value("Operation_TotalDistance_km"), "11");
}

// --- File commands ---------------------------------------------------------

TEST_F(HoarvendTest, FileCommandsThroughTheDataStore)
{
    store.Add("Config_TruckName", "string", "Truck 12", 0, 2);
    StoreFile file(logDir.File("o'brien.db"));
    file.Add("Config_TruckName", "string", "Truck 14", 0, 2);
    StartDaemon();

    for (int type : {0, 8, -1}) {
        items.Command(type, "f");
        EXPECT_TRUE(logs->WaitFor("ProcessDatabaseFileCommand(): Unrecognized TransferType:" + std::to_string(type) +
                                  " Filename: f."));
    }
    Settle();
    EXPECT_EQ(items.Read("Bool", "TransferSuccessful"), "false");

    // A failed import is reported, and the next command runs as usual.
    items.Command(2, logDir.File("missing.db"));
    Settle();
    EXPECT_EQ(items.Read("Bool", "TransferSuccessful"), "false");
    items.Command(2, file.Path());
    EXPECT_TRUE(WaitUntil([&] { return items.Read("Bool", "TransferSuccessful") == "true"; }));
    EXPECT_EQ(store.Value("Config_TruckName"), "Truck 14");
    EXPECT_EQ(items.Read("String", "Config_TruckName"), "\"Truck 14\"");
    EXPECT_TRUE(daemon->Running());
}

TEST_F(HoarvendTest, UpgradeFileIsImportedAtStartAndDeleted)
{
    const std::string upgrade = root + "/8350/etc/upgrade.config";
    {
        StoreFile file(upgrade);
        for (int category = 0; category <= 4; ++category) {
            store.Add("Category" + std::to_string(category), "int32", "0", 0, category);
            file.Add("Category" + std::to_string(category), "int32", "1", 0, category);
        }
    }
    StartDaemon();
    EXPECT_FALSE(FileExists(upgrade));
    EXPECT_EQ(items.Read("Bool", "TransferSuccessful"), "true");
    for (int category = 0; category <= 4; ++category) {
        EXPECT_EQ(store.Value("Category" + std::to_string(category)), "1");
        EXPECT_EQ(items.Read("Int32", "Category" + std::to_string(category)), "1");
    }
}

TEST_F(HoarvendTest, UpgradeFileThatIsNoDatabaseStopsTheStartAndStays)
{
    const std::string upgrade = root + "/8350/etc/upgrade.config";
    WriteFile(upgrade, "this is not a database file, whatever its name says; it is plain text.");
    LogListener startLog(logDir.File("failed.sock"));
    ProcessResult result = RunProcess({DaemonProgram(), "--no-daemon"}, DaemonEnvironment(startLog.SocketPath()));
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_TRUE(FileExists(upgrade));
    EXPECT_EQ(items.Read("Bool", "TransferSuccessful"), "false");
}

// --- Nothing lost ------------------------------------------------------------

// Thousands of changes flow to immediate rows while the daemon is killed at a
// random point of its backlog. Each UPDATE is logged in its own transaction, so
// the log holds exactly the commits that finished: after the restart every row
// holds the last value logged for it, the values of a row were written in the
// order they were sent, and the file is sound.
TEST_F(HoarvendTest, KillAtAnyMomentLosesNoFinishedCommit)
{
    const int rows = 8;
    const int changes = 3000;
    for (int row = 0; row < rows; ++row)
        store.Add("Operation_Counter" + std::to_string(row), "int32", "0", 0);
    StartDaemon();

    std::random_device seeds;
    const unsigned seed = seeds();
    std::mt19937 random(seed);
    const int killAfter = std::uniform_int_distribution<int>(1, 60)(random);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", killed after " + std::to_string(killAfter) + " commits");

    // The writer stays at most a backlog ahead of the kill, so that a starved test thread
    // on a loaded machine cannot let the daemon finish every change before it is killed.
    const int backlog = 200;
    std::atomic<int> sent{0};
    std::atomic<bool> killed{false};
    std::thread writer([&] {
        Items own(bus.Address());
        for (int change = 1; change <= changes; ++change) {
            if (change == killAfter + backlog)
                WaitUntil([&] { return killed.load(); });
            own.Write("Int32", "Operation_Counter" + std::to_string(change % rows), W::Int32(change));
            sent = change;
        }
    });
    bool reached = WaitUntil([&] { return store.UpdateCount() >= killAfter || sent == changes; });
    daemon->Kill(SIGKILL);
    killed = true;
    writer.join();
    ASSERT_TRUE(reached);
    EXPECT_EQ(daemon->Wait(), -1);
    EXPECT_LT(store.UpdateCount(), changes) << "the daemon finished before it was killed";

    StartDaemon();
    EXPECT_EQ(store.Rows("PRAGMA integrity_check"), (std::vector<std::string>{"ok"}));
    for (int row = 0; row < rows; ++row) {
        std::string id = "Operation_Counter" + std::to_string(row);
        auto written = store.Updates(id);
        EXPECT_EQ(store.Value(id), written.empty() ? "0" : written.back()) << id;
        for (std::size_t i = 1; i < written.size(); ++i)
            EXPECT_LT(std::stoi(written[i - 1]), std::stoi(written[i])) << id;
    }
    // The restarted daemon writes on.
    items.Write("Int32", "Operation_Counter0", W::Int32(changes + 1));
    EXPECT_TRUE(WaitUntil([&] { return store.Value("Operation_Counter0") == std::to_string(changes + 1); }));
}

// --- An import killed -------------------------------------------------------

// Where the import is when the daemon is killed, and how the truck comes back:
// the daemon restarted over the running data store, or both after a power cut.
struct KilledImport {
    const char* name;
    // Starts the import and waits for the moment; false when it did not come.
    bool (*waitFor)(class ImportKilledTest& test);
    bool powerCut;
    // The value every row holds afterwards: old before the rows' commit, new from then on.
    const char* rows;
};

void PrintTo(const KilledImport& c, std::ostream* os)
{
    *os << c.name;
}

// An import of many rows killed (kill -9) at several moments: after the restart
// every row is old or every row is new, each item holds its row's value, and no
// note of the import is left.
class ImportKilledTest : public HoarvendTest, public ::testing::WithParamInterface<KilledImport> {
public:
    static constexpr int Rows = 400;

    static std::string Id(int row) { return "Config_Imported" + std::to_string(row); }

    // Inside its transaction: another connection reads the store, so the daemon's
    // commit waits for it, while its changes are in the journal.
    static bool InsideItsTransaction(ImportKilledTest& test)
    {
        test.store.Exec("BEGIN; SELECT count(*) FROM sysvar;");
        test.reader = true;
        test.items.Command(2, test.file.Path());
        return WaitUntil([&] { return FileExists(test.store.Path() + "-journal"); });
    }
    static bool WithItsRowsCommitted(ImportKilledTest& test)
    {
        test.items.Command(2, test.file.Path());
        return WaitUntil([&] { return test.store.Value(Id(0)) == "1"; }, std::chrono::seconds(60));
    }
    static bool HalfwayThroughItsItems(ImportKilledTest& test)
    {
        test.watcher.AddMatch("type='signal',member='Changed',path_namespace='/com/quillanverto/CoreData/Datum'");
        test.items.Command(2, test.file.Path());
        return test.watcher.WaitForSignals("Changed", Rows / 2, 60000);
    }
    static bool Ended(ImportKilledTest& test)
    {
        test.items.Command(2, test.file.Path());
        return WaitUntil([&] { return test.items.Read("Bool", "TransferSuccessful") == "true"; }, std::chrono::seconds(60));
    }

protected:
    void SetUp() override
    {
        store.Exec("BEGIN");
        for (int row = 0; row < Rows; ++row) {
            store.Add(Id(row), "int32", "0", 0, 2);
            file.Add(Id(row), "int32", "1", 0, 2);
        }
        store.Exec("COMMIT");
        StartDaemon();
    }

    StoreFile file{logDir.File("import.db")};
    RawBusClient watcher{bus.Address()};
    // The test's connection holds a read transaction.
    bool reader = false;
};

TEST_P(ImportKilledTest, LeavesEveryRowOldOrEveryRowNew)
{
    const KilledImport& c = GetParam();
    ASSERT_TRUE(c.waitFor(*this)) << "the moment did not come";
    daemon->Kill(SIGKILL);
    EXPECT_EQ(daemon->Wait(), -1);
    if (reader)
        store.Exec("COMMIT");
    if (c.powerCut) {
        server.reset();
        server = std::make_unique<QuindeladProcess>(bus.Address());
    }
    StartDaemon();

    EXPECT_EQ(store.Rows("PRAGMA integrity_check"), (std::vector<std::string>{"ok"}));
    const auto values = store.Rows("SELECT DISTINCT value FROM sysvar WHERE id LIKE 'Config_Imported%'");
    ASSERT_EQ(values, std::vector<std::string>{c.rows});
    for (int row = 0; row < Rows; ++row)
        ASSERT_EQ(items.Read("Int32", Id(row)), c.rows) << Id(row);
    EXPECT_TRUE(store.PendingImport().empty());
    // The daemon serves on: the same import again leaves every row new.
    items.Write("Bool", "TransferSuccessful", W::Bool(false));
    items.Command(2, file.Path());
    EXPECT_TRUE(WaitUntil([&] { return items.Read("Bool", "TransferSuccessful") == "true"; }, std::chrono::seconds(60)));
    EXPECT_EQ(store.Rows("SELECT DISTINCT value FROM sysvar WHERE id LIKE 'Config_Imported%'"),
              std::vector<std::string>{"1"});
}

INSTANTIATE_TEST_SUITE_P(
    Moments, ImportKilledTest,
    ::testing::Values(KilledImport{"InsideItsTransaction", ImportKilledTest::InsideItsTransaction, false, "0"},
                      KilledImport{"InsideItsTransactionPowerCut", ImportKilledTest::InsideItsTransaction, true, "0"},
                      KilledImport{"WithItsRowsCommitted", ImportKilledTest::WithItsRowsCommitted, false, "1"},
                      KilledImport{"WithItsRowsCommittedPowerCut", ImportKilledTest::WithItsRowsCommitted, true, "1"},
                      KilledImport{"HalfwayThroughItsItems", ImportKilledTest::HalfwayThroughItsItems, false, "1"},
                      KilledImport{"HalfwayThroughItsItemsPowerCut", ImportKilledTest::HalfwayThroughItsItems, true, "1"},
                      KilledImport{"Ended", ImportKilledTest::Ended, false, "1"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Restarted alone ---------------------------------------------------------

// The truck's programs on the demo store with the truck's settings, each of
// them restartable; the settings are written and read with kelvquin, as the
// display and the control program change them in the data store. The delayed
// row of the test waits 2 s rather than its 30.
class HoarvendRestartTest : public ::testing::Test {
protected:
    static constexpr int DelaySeconds = 2;

    HoarvendRestartTest()
    {
        MakeStore(root, {"persistence/demo-store.sql", "persistence/demo-truck.sql"});
        store.Exec("UPDATE sysvar SET commit_delay_secs = " + std::to_string(DelaySeconds) +
                   " WHERE id = 'Operation_TotalDistance_km'");
        store.LogUpdates();
    }

    void PowerUp()
    {
        bus = std::make_unique<DBusDaemon>();
        server = std::make_unique<QuindeladProcess>(bus->Address());
        StartHoarvend();
    }
    void PowerDown()
    {
        hoarvend.reset();
        server.reset();
        bus.reset();
    }
    void StartHoarvend()
    {
        hoarvend = std::make_unique<HoarvendProcess>(root, Environment{{"COREDATA_BUS_ADDRESS", bus->Address()},
                                                                       {"COREDATA_ROOT", root}});
    }
    void KillHoarvend()
    {
        hoarvend->Process().Kill(SIGKILL);
        EXPECT_EQ(hoarvend->Process().Wait(), -1);
        hoarvend.reset();
    }

    std::string Get(const std::string& type, const std::string& name)
    {
        return RunKelvquin(bus->Address(), {"get", type, name});
    }
    void Set(const std::string& type, const std::string& name, const std::string& value)
    {
        ASSERT_EQ(RunKelvquin(bus->Address(), {"set", type, name, value}), "") << name;
    }

    KelvquinRecorder recorder;
    std::string root = MakeRoot(recorder);
    StoreFile store{root + "/8350/etc/config.db", false};
    std::unique_ptr<DBusDaemon> bus;
    std::unique_ptr<QuindeladProcess> server;
    std::unique_ptr<HoarvendProcess> hoarvend;
};

// Settings written while the daemon was down reach their rows when it comes
// back, each under its row's policy, and the next power-up brings them back.
// Every other item still holds its row's value, so nothing else is written.
TEST_F(HoarvendRestartTest, SettingsWrittenWhileTheDaemonWasDownFollowAtRestartAndSurviveAPowerCycle)
{
    PowerUp();
    KillHoarvend();
    Set("double", "GranularSet_kg_km", "150");               // at once
    Set("double", "Operation_TotalDistance_km", "1540.5");   // after its delay
    Set("bool", "Config_DemoMode", "1");                     // never
    ASSERT_EQ(store.UpdateCount(), 0);

    const auto restarted = std::chrono::steady_clock::now();
    StartHoarvend();
    // The immediate row is written before the daemon reports its start.
    EXPECT_EQ(store.Updates("GranularSet_kg_km"), (std::vector<std::string>{"150"}));
    ASSERT_TRUE(WaitUntil([&] { return store.Value("Operation_TotalDistance_km") == "1540.5"; }));
    EXPECT_GE(std::chrono::steady_clock::now() - restarted, std::chrono::seconds(DelaySeconds));
    EXPECT_EQ(store.Updates("Operation_TotalDistance_km"), (std::vector<std::string>{"1540.5"}));
    EXPECT_EQ(store.Value("Config_DemoMode"), "0");
    EXPECT_EQ(store.UpdateCount(), 2);
    // The running truck keeps what was written.
    EXPECT_EQ(Get("double", "GranularSet_kg_km"), "150");
    EXPECT_EQ(Get("bool", "Config_DemoMode"), "true");

    PowerDown();
    PowerUp();
    EXPECT_EQ(Get("double", "GranularSet_kg_km"), "150");
    EXPECT_EQ(Get("double", "Operation_TotalDistance_km"), "1540.5");
    EXPECT_EQ(Get("bool", "Config_DemoMode"), "false");
    EXPECT_EQ(store.UpdateCount(), 2);
}

} // namespace
