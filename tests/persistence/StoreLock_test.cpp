// How the persistence daemon may serve its store, by what taking the store's lock
// meets: a store nothing may be written to is served read-only, decided by the error
// of the failed open (a file system that went read-only after errors still passes
// access() for writable, so the open's EROFS is what tells); every other lock that
// cannot be taken is a refusal naming the lock file and why, or the process that
// holds it.
#include "persistence/StoreLock.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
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

// A second daemon's refusal, naming whom its store's lock shows as the one that serves it.
std::string Refusal(const std::string& store, const std::string& servedBy)
{
    return "Another hoarvend serves " + store + " already (" + servedBy + "); this one ends without serving it";
}

// The holder of the store's lock file, this process.
std::string LockFileOfThisProcess(const std::string& store)
{
    return "process " + std::to_string(getpid()) + " holds the lock on " + store + ".lock";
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

TEST(StoreLock, ASecondDaemonIsRefusedNamingTheProcessThatHoldsTheStore)
{
    TempDir dir;
    const std::string store = dir.File("config.db");
    WriteFile(store, "");
    const StoreLock first = StoreLock::Take(store);
    ASSERT_EQ(first.outcome, Outcome::Held);
    const StoreLock second = StoreLock::Take(store);
    EXPECT_EQ(second.outcome, Outcome::Refused);
    EXPECT_EQ(second.line, Refusal(store, LockFileOfThisProcess(store)));
}

// Where no lock file can be made, the first daemon serves the store read-only and
// holds the store's own lock: a second one is refused, naming the holder of that lock,
// since no file names its process. Once the lock file can be made the first takes it
// too, and a third one is refused naming the first's process.
TEST(StoreLock, OneDaemonServesAStoreWhoseLockFileCannotBeMade)
{
    TempDir dir;
    const std::string store = dir.File("config.db");
    WriteFile(store, "");
    StoreLock first = StoreLock::Take(store, &PermissionDenied);
    ASSERT_EQ(first.outcome, Outcome::ReadOnly);

    const StoreLock second = StoreLock::Take(store, &PermissionDenied);
    EXPECT_EQ(second.outcome, Outcome::Refused);
    EXPECT_EQ(second.line, Refusal(store, "a process holds the lock on " + store));

    EXPECT_EQ(StoreLock::TakeLockFile(store, &PermissionDenied).outcome, Outcome::ReadOnly);
    first.lock = StoreLock::TakeLockFile(store).lock;
    ASSERT_TRUE(first.lock && first.lock->Held());
    const StoreLock third = StoreLock::Take(store);
    EXPECT_EQ(third.outcome, Outcome::Refused);
    EXPECT_EQ(third.line, Refusal(store, LockFileOfThisProcess(store)));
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

} // namespace
