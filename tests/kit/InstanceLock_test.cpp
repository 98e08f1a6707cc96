// The lock that keeps a second instance of a program off what the first one serves:
// taken or refused with the holder's id, given up however the holder ends, and a lock
// that cannot be taken says where and why.
#include "kit/InstanceLock.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using coredata::test::FileExists;
using coredata::test::ReadFile;
using coredata::test::TempDir;
using coredata::test::WriteFile;
using kit::InstanceLock;

TEST(InstanceLock, TheHolderWritesItsIdAndASecondOneIsRefusedNamingIt)
{
    TempDir dir;
    const std::string path = dir.File("program.lock");
    {
        InstanceLock first(path);
        ASSERT_TRUE(first.Held());
        EXPECT_EQ(ReadFile(path), std::to_string(getpid()) + "\n");

        // The lock belongs to the open file: a second one is refused also in this process.
        InstanceLock second(path);
        EXPECT_FALSE(second.Held());
        EXPECT_EQ(second.HolderPid(), getpid());
        EXPECT_EQ(second.Path(), path);
    }
    InstanceLock again(path);
    EXPECT_TRUE(again.Held()) << "given up with its object";
}

// The file of a process that died (a crash, a power cut) still names it, and a longer
// id than the new holder's: the lock is free and the file names the new holder alone.
TEST(InstanceLock, AFileLeftByADeadProcessBlocksNoStart)
{
    TempDir dir;
    const std::string path = dir.File("program.lock");
    WriteFile(path, "4194303\n0123456789\n");
    InstanceLock lock(path);
    EXPECT_TRUE(lock.Held());
    EXPECT_EQ(ReadFile(path), std::to_string(getpid()) + "\n");
}

// A holder in another process, killed: refused while it lives, with its id; free once
// it is gone, however it went.
TEST(InstanceLock, AKilledHolderGivesTheLockUp)
{
    TempDir dir;
    const std::string path = dir.File("program.lock");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        InstanceLock lock(path);
        const char held = lock.Held() ? 1 : 0;
        if (write(ready[1], &held, 1) != 1)
            _exit(3);
        for (;;)
            pause();
    }
    close(ready[1]);
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    close(ready[0]);
    ASSERT_EQ(held, 1);
    {
        InstanceLock refused(path);
        EXPECT_FALSE(refused.Held());
        EXPECT_EQ(refused.HolderPid(), holder);
    }
    kill(holder, SIGKILL);
    ASSERT_EQ(waitpid(holder, nullptr, 0), holder);
    InstanceLock taken(path);
    EXPECT_TRUE(taken.Held());
}

// After a fork into the background the child notes itself as the holder.
TEST(InstanceLock, TheHolderIsNotedAgainAfterAFork)
{
    TempDir dir;
    const std::string path = dir.File("program.lock");
    InstanceLock lock(path);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        lock.NoteHolder();
        _exit(0);
    }
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_EQ(ReadFile(path), std::to_string(child) + "\n");
}

// A file that exists already, locked where nothing may be written (a read-only folder
// or file system): opened read-only, never made, never written, and exclusive against
// every other lock of the file, its own lock file's included.
TEST(InstanceLock, AnExistingFileIsLockedWithoutBeingMadeOrWritten)
{
    TempDir dir;
    const std::string path = dir.File("served.db");
    const InstanceLock missing(path, nullptr, InstanceLock::File::Existing);
    EXPECT_FALSE(missing.Held());
    EXPECT_EQ(missing.Error(), ENOENT);
    EXPECT_FALSE(FileExists(path));

    WriteFile(path, "contents\n");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    {
        InstanceLock served(path, nullptr, InstanceLock::File::Existing);
        ASSERT_TRUE(served.Held()) << served.Failure();
        served.NoteHolder();
        EXPECT_EQ(ReadFile(path), "contents\n");

        const InstanceLock second(path, nullptr, InstanceLock::File::Existing);
        EXPECT_FALSE(second.Held());
        EXPECT_EQ(second.Error(), 0);
        EXPECT_EQ(second.HeldBy(), "a process holds the lock on " + path) << "a file without an id names no holder";
    }
    const InstanceLock again(path, nullptr, InstanceLock::File::Existing);
    EXPECT_TRUE(again.Held()) << "given up with its object";
}

// A lock that cannot be taken for a reason other than its holder is no throw and no
// refusal by a holder: the step, the path and the reason, for the caller to decide on.
int OpenOnAReadOnlyFileSystem(const char*, int, mode_t)
{
    errno = EROFS;
    return -1;
}

TEST(InstanceLock, ALockThatCannotBeTakenSaysWhereAndWhy)
{
    TempDir dir;
    const struct {
        std::string path;
        InstanceLock::Opener open;
        int error;
    } cases[] = {{dir.File("missing/program.lock"), nullptr, ENOENT},
                 {dir.File("folder.lock"), nullptr, EISDIR},
                 {dir.File("program.lock"), &OpenOnAReadOnlyFileSystem, EROFS}};
    ASSERT_EQ(mkdir(dir.File("folder.lock").c_str(), 0755), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const InstanceLock lock(c.path, c.open);
        EXPECT_FALSE(lock.Held());
        EXPECT_EQ(lock.HolderPid(), 0);
        EXPECT_EQ(lock.Error(), c.error);
        EXPECT_EQ(lock.Failure(), "cannot open " + c.path + ": " + std::strerror(c.error));
    }
    const InstanceLock taken(dir.File("program.lock"));
    EXPECT_TRUE(taken.Held());
    EXPECT_EQ(taken.Error(), 0);
    EXPECT_EQ(taken.Failure(), "");
}

} // namespace
