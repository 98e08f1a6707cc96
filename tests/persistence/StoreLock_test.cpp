// How the persistence daemon may serve its store, by what taking the store's lock
// meets: a store nothing may be written to is served read-only, decided by the error
// of the failed open (a file system that went read-only after errors still passes
// access() for writable, so the open's EROFS is what tells); every other lock that
// cannot be taken is a refusal naming the lock file and why, or the process that
// holds it as far as it is known: another hoarvend only when a hoarvend that runs
// holds it.
#include "persistence/StoreLock.h"

#include "ThisProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using coredata::test::TempDir;
using coredata::test::WriteFile;
using CoreData::Persistence::StoreLock;
using Outcome = StoreLock::Outcome;

// The open of the lock file fails with this error whatever the file system says.
int FailWith(int error)
{
    errno = error;
    return -1;
}
int ReadOnlyFileSystem(const char*, int, mode_t) { return FailWith(EROFS); }
int PermissionDenied(const char*, int, mode_t) { return FailWith(EACCES); }

struct LockCase {
    const char* name;
    // What is at the lock file's path before the start.
    std::function<void(const std::string& lockPath)> before;
    kit::InstanceLock::Opener open;
    Outcome outcome;
    // The line with <S> for the store and <P> for the holder's process id.
    std::string line;
};

const LockCase Cases[] = {
    {"Free", [](const std::string&) {}, nullptr, Outcome::Held, ""},
    // ext4 remounted read-only after errors: the folder still says writable.
    {"ReadOnlyFileSystem", [](const std::string&) {}, &ReadOnlyFileSystem, Outcome::ReadOnly,
     "Serving <S> read-only: it cannot be written (cannot open <S>.lock: Read-only file system)"},
    // A folder that takes no new file: SQLite can make no journal there either.
    {"FolderTakesNoNewFile", [](const std::string&) {}, &PermissionDenied, Outcome::ReadOnly,
     "Serving <S> read-only: it cannot be written (cannot open <S>.lock: Permission denied)"},
    // A lock file of another user: the store itself may well be writable.
    {"LockFileNotOurs", [](const std::string& lock) { WriteFile(lock, "1\n"); }, &PermissionDenied, Outcome::Refused,
     "Cannot hold the lock of <S> (cannot open <S>.lock: Permission denied); this one ends without serving it"},
    {"LockIsAFolder", [](const std::string& lock) { mkdir(lock.c_str(), 0755); }, nullptr, Outcome::Refused,
     "Cannot hold the lock of <S> (cannot open <S>.lock: Is a directory); this one ends without serving it"},
};

// A refusal where a program that is not hoarvend holds the lock, or a process not known.
std::string OtherProgram(const std::string& store, const std::string& holds)
{
    return store + " is locked by a program other than hoarvend (" + holds + "); this one ends without serving it";
}
std::string NotKnown(const std::string& store, const std::string& file)
{
    return store + " is locked by a process not known (a process holds the lock on " + file +
           "; no hoarvend that runs is known to hold it); this one ends without serving it";
}

// The holder of the store's lock file, this process, which is no hoarvend.
std::string LockFileOfThisProcess(const std::string& store)
{
    return coredata::test::ThisProcess() + " holds the lock on " + store + ".lock";
}

std::string Expanded(std::string line, const std::string& store)
{
    for (std::size_t at; (at = line.find("<S>")) != std::string::npos;)
        line.replace(at, 3, store);
    return line;
}

TEST(StoreLock, ServesReadOnlyWhatCannotBeWrittenAndRefusesEveryOtherLockItCannotTake)
{
    for (const LockCase& c : Cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string store = dir.File("config.db");
        WriteFile(store, "");
        c.before(store + ".lock");
        const StoreLock lock = StoreLock::Take(store, c.open);
        EXPECT_EQ(lock.outcome, c.outcome);
        EXPECT_EQ(lock.line, Expanded(c.line, store));
        EXPECT_EQ(lock.lock != nullptr, c.outcome == Outcome::Held);
        if (lock.lock) {
            EXPECT_TRUE(lock.lock->Held());
        }
        // The store's own lock is held wherever the store is served.
        EXPECT_EQ(lock.store != nullptr, c.outcome != Outcome::Refused);
        if (lock.store) {
            EXPECT_TRUE(lock.store->Held());
        }
    }
}

TEST(StoreLock, ASecondTakeIsRefusedNamingTheProcessThatHoldsTheStore)
{
    TempDir dir;
    const std::string store = dir.File("config.db");
    WriteFile(store, "");
    const StoreLock first = StoreLock::Take(store);
    ASSERT_EQ(first.outcome, Outcome::Held);
    const StoreLock second = StoreLock::Take(store);
    EXPECT_EQ(second.outcome, Outcome::Refused);
    EXPECT_EQ(second.line, OtherProgram(store, LockFileOfThisProcess(store)));
}

// Where no lock file can be made, the first taker serves the store read-only and
// holds the store's own lock: a second one is refused; no file names the holder, and
// no other process has the store open (the first is this one). Once the lock file can
// be made the first takes it too, and a third one is refused naming the first's process.
TEST(StoreLock, OneDaemonServesAStoreWhoseLockFileCannotBeMade)
{
    TempDir dir;
    const std::string store = dir.File("config.db");
    WriteFile(store, "");
    StoreLock first = StoreLock::Take(store, &PermissionDenied);
    ASSERT_EQ(first.outcome, Outcome::ReadOnly);

    const StoreLock second = StoreLock::Take(store, &PermissionDenied);
    EXPECT_EQ(second.outcome, Outcome::Refused);
    EXPECT_EQ(second.line, NotKnown(store, store));

    EXPECT_EQ(StoreLock::TakeLockFile(store, &PermissionDenied).outcome, Outcome::ReadOnly);
    first.lock = StoreLock::TakeLockFile(store).lock;
    ASSERT_TRUE(first.lock && first.lock->Held());
    const StoreLock third = StoreLock::Take(store);
    EXPECT_EQ(third.outcome, Outcome::Refused);
    EXPECT_EQ(third.line, OtherProgram(store, LockFileOfThisProcess(store)));
}

// The lock file held by another process while a daemon that serves the store
// read-only tries to take it: a line that says so, for a daemon that tries again.
TEST(StoreLock, ALockFileHeldElsewhereKeepsTheStoreUnwrittenAndSaysWhy)
{
    TempDir dir;
    const std::string store = dir.File("config.db");
    WriteFile(store, "");
    const kit::InstanceLock elsewhere(store + ".lock");
    const StoreLock again = StoreLock::TakeLockFile(store);
    EXPECT_EQ(again.outcome, Outcome::Refused);
    EXPECT_FALSE(again.lock);
    EXPECT_EQ(again.line, store + " is not written while its lock cannot be taken (" + LockFileOfThisProcess(store) +
                              "); hoarvend tries again at its next write");
}

// A process of its own holds a lock: named as the kernel names its program, it takes
// the lock on the file, writes what the row says into it and waits until it is ended.
class Holder {
public:
    // `writes`: the file's text once the lock is held; empty: the file is left as it is.
    Holder(const std::string& program, const std::string& file, const std::string& writes)
    {
        int ready[2];
        if (pipe(ready) != 0)
            throw std::runtime_error("pipe");
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            prctl(PR_SET_NAME, program.c_str(), 0, 0, 0);
            const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0 || flock(fd, LOCK_EX) != 0)
                _exit(1);
            const std::string text = writes == "<own pid>" ? std::to_string(getpid()) + "\n" : writes;
            if (!text.empty() && (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) < 0))
                _exit(1);
            const char held = 'h';
            if (write(ready[1], &held, 1) != 1)
                _exit(1);
            for (;;)
                pause();
        }
        close(ready[1]);
        char held = 0;
        const bool told = read(ready[0], &held, 1) == 1;
        close(ready[0]);
        if (pid < 0 || !told)
            throw std::runtime_error("the lock's holder did not take it");
    }
    ~Holder()
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    pid_t pid = -1;
};

// A process that has ended: its id, as an earlier daemon would have left it in the file.
pid_t EndedProcess()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

struct HeldBy {
    const char* name;
    // The holder's program, and what it leaves in the lock file: "<own pid>", another
    // text, or nothing (the file keeps what it had: <ended> stands for the id of a
    // process that has ended).
    const char* program;
    const char* before;
    const char* writes;
    // The refusal's line: <S> the store, <H> the holder's id.
    const char* line;
};

const HeldBy HeldBys[] = {
    {"AHoarvendNamedInTheFile", "hoarvend", "", "<own pid>",
     "Another hoarvend serves <S> already (process <H> holds the lock on <S>.lock); this one ends without serving it"},
    // flock(1) on the lock file: the file still names the daemon that ended before.
    {"AnotherProgramTheFileDoesNotName", "flock", "<ended>\n", "",
     "<S> is locked by a program other than hoarvend (process <H> (flock) holds the lock on <S>.lock); this one ends "
     "without serving it"},
    {"AnotherProgramThatWritesItsId", "locker", "", "<own pid>",
     "<S> is locked by a program other than hoarvend (process <H> (locker) holds the lock on <S>.lock); this one ends "
     "without serving it"},
    {"AnotherProgramInAnEmptyFile", "locker", "", "",
     "<S> is locked by a program other than hoarvend (process <H> (locker) holds the lock on <S>.lock); this one ends "
     "without serving it"},
    // A hoarvend that has not written itself into the file yet.
    {"AHoarvendTheFileDoesNotNameYet", "hoarvend", "<ended>\n", "",
     "Another hoarvend serves <S> already (process <H> holds the lock on <S>.lock); this one ends without serving it"},
};

TEST(StoreLock, ALockFileHeldByAnotherProcessIsRefusedNamingItsProgram)
{
    for (const HeldBy& c : HeldBys) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string store = dir.File("config.db");
        WriteFile(store, "");
        std::string before = c.before;
        if (before.rfind("<ended>", 0) == 0)
            before = std::to_string(EndedProcess()) + before.substr(7);
        WriteFile(store + ".lock", before);
        const Holder holder(c.program, store + ".lock", c.writes);
        // No lock is kept while the holder is looked for: the store's own lock is free.
        bool storeFree = false;
        const StoreLock refused = StoreLock::Take(store, nullptr, [&](StoreLock::Stage stage) {
            if (stage == StoreLock::Stage::LookingForTheHolder)
                storeFree = kit::InstanceLock(store, nullptr, kit::InstanceLock::File::Existing).Held();
        });
        EXPECT_EQ(refused.outcome, Outcome::Refused);
        EXPECT_TRUE(storeFree) << "the store's own lock was kept while the holder was looked for";
        EXPECT_FALSE(refused.store);
        std::string line = Expanded(c.line, store);
        for (std::size_t at; (at = line.find("<H>")) != std::string::npos;)
            line.replace(at, 3, std::to_string(holder.pid));
        EXPECT_EQ(refused.line, line);
    }
}

// One byte through a pipe, each way between a test and a process it forked.
class Line {
public:
    Line()
    {
        if (pipe(ends) != 0)
            throw std::runtime_error("pipe");
    }
    ~Line()
    {
        close(ends[0]);
        close(ends[1]);
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    void Send(char byte) const
    {
        if (write(ends[1], &byte, 1) != 1)
            _exit(2);
    }
    // 0 when the other end has gone.
    char Receive() const
    {
        char byte = 0;
        return read(ends[0], &byte, 1) == 1 ? byte : 0;
    }

private:
    int ends[2];
};

// A process of its own that runs the code and then waits until it is ended (what the
// code holds is let go of when it returns).
class Forked {
public:
    explicit Forked(const std::function<void()>& code) : pid(fork())
    {
        if (pid < 0)
            throw std::runtime_error("fork");
        if (pid == 0) {
            code();
            for (;;)
                pause();
        }
    }
    ~Forked()
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    Forked(const Forked&) = delete;
    Forked& operator=(const Forked&) = delete;

    const pid_t pid;
};

// Two daemons started at once on one store, the first held (a loaded board) between the
// store's own lock and the lock file until the second is looking for who holds the
// store: the first serves, and the second is refused naming it. The lock file names a
// daemon that ended before.
TEST(StoreLock, OfTwoTakersAtOnceTheFirstServesAndTheSecondIsRefusedNamingIt)
{
    TempDir dir;
    const std::string store = dir.File("config.db");
    WriteFile(store, "");
    WriteFile(store + ".lock", std::to_string(EndedProcess()) + "\n");
    const Line toFirst;
    const Line fromFirst;
    const Forked first([&] {
        prctl(PR_SET_NAME, "hoarvend", 0, 0, 0);
        const StoreLock lock = StoreLock::Take(store, nullptr, [&](StoreLock::Stage stage) {
            if (stage == StoreLock::Stage::BetweenTheLocks) {
                fromFirst.Send('b');
                toFirst.Receive();
            }
        });
        fromFirst.Send(lock.outcome == Outcome::Held ? 'H' : 'R');
        // Its locks are kept until it is ended.
        for (;;)
            pause();
    });
    ASSERT_EQ(fromFirst.Receive(), 'b');
    char firstOutcome = 0;
    const StoreLock second = StoreLock::Take(store, nullptr, [&](StoreLock::Stage stage) {
        if (stage == StoreLock::Stage::LookingForTheHolder && firstOutcome == 0) {
            toFirst.Send('g');
            firstOutcome = fromFirst.Receive();
        }
    });
    EXPECT_EQ(firstOutcome, 'H') << "the first was refused";
    EXPECT_EQ(second.outcome, Outcome::Refused);
    EXPECT_EQ(second.line, "Another hoarvend serves " + store + " already (process " + std::to_string(first.pid) +
                               " holds the lock on " + store + ".lock); this one ends without serving it");
}

// A daemon that may not look at the descriptors of the process the lock file names (run
// as another user) does not take that process for the holder: here it holds nothing, and
// the holder, another user's too, is not known.
TEST(StoreLock, AProcessWhoseFilesCannotBeLookedAtIsNeverNamedTheHolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can run a taker as another user";
    TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string store = dir.File("config.db");
    WriteFile(store, "");
    const Forked named([] { prctl(PR_SET_NAME, "sleep", 0, 0, 0); });
    WriteFile(store + ".lock", std::to_string(named.pid) + "\n");
    ASSERT_EQ(chmod((store + ".lock").c_str(), 0666), 0);
    const Holder holder("flock", store + ".lock", "");
    const Line refusal;
    const Forked taker([&] {
        const gid_t nobody = 65534;
        if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 || setresuid(nobody, nobody, nobody) != 0)
            _exit(1);
        const StoreLock lock = StoreLock::Take(store);
        for (char c : lock.line)
            refusal.Send(c);
        refusal.Send('\n');
    });
    std::string line;
    for (char c; (c = refusal.Receive()) != '\n' && c != 0;)
        line += c;
    EXPECT_EQ(line, NotKnown(store, store + ".lock"));
}

} // namespace
