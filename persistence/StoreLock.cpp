#include "persistence/StoreLock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace CoreData::Persistence {

namespace {

const char* const EndsWithoutServing = "; this one ends without serving it";

// The store's lock file, and whether a failure to take it means that nothing may be
// written there.
struct LockFile {
    std::unique_ptr<kit::InstanceLock> lock;
    bool unwritable = false;
};

LockFile TakeFile(const std::string& store, kit::InstanceLock::Opener open)
{
    LockFile file{std::make_unique<kit::InstanceLock>(store + ".lock", open)};
    const int error = file.lock->Error();
    // A lock file the folder refused to make: the store's journal is refused alike.
    struct stat existing {};
    const bool refusedToMake = (error == EACCES || error == EPERM) &&
                               lstat(file.lock->Path().c_str(), &existing) != 0 && errno == ENOENT;
    file.unwritable = error == EROFS || refusedToMake;
    return file;
}

// The program a process runs, as the kernel names it (up to 15 characters); empty when
// the process does not run.
std::string ProgramOf(pid_t pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string program;
    std::getline(comm, program);
    return program;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether one of the process's descriptors is the file; none when they cannot be looked
// at (another user's process).
std::optional<bool> HasOpen(pid_t pid, const struct stat& file)
{
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = opendir(folder.c_str());
    if (!fds)
        return std::nullopt;
    bool open = false;
    while (const dirent* fd = readdir(fds)) {
        struct stat target {};
        if (fd->d_name[0] != '.' && stat((folder + "/" + fd->d_name).c_str(), &target) == 0 && SameFile(target, file)) {
            open = true;
            break;
        }
    }
    closedir(fds);
    return open;
}

// The processes but this one that have the file open, as far as they can be looked at.
std::vector<pid_t> OpenedBy(const struct stat& file)
{
    std::vector<pid_t> found;
    DIR* processes = opendir("/proc");
    if (!processes)
        return found;
    while (const dirent* entry = readdir(processes)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || pid <= 0 || pid == getpid())
            continue;
        if (HasOpen(static_cast<pid_t>(pid), file).value_or(false))
            found.push_back(static_cast<pid_t>(pid));
    }
    closedir(processes);
    return found;
}

const char* const Hoarvend = "hoarvend";

// A process that holds a lock, as far as it is known (none: pid 0).
struct Holder {
    pid_t pid = 0;
    std::string program;

    bool IsHoarvend() const { return program == Hoarvend; }
    // "process 812 (flock) holds the lock on <file>", "a process holds the lock on <file>".
    std::string HoldsTheLockOn(const std::string& file, bool withProgram = true) const
    {
        if (pid <= 0)
            return "a process holds the lock on " + file;
        return "process " + std::to_string(pid) + (withProgram ? " (" + program + ")" : std::string()) +
               " holds the lock on " + file;
    }
};

// Who holds the lock on a file, as far as it is known: the process the file names, when
// it runs and has the file open, else a process that has it open, a hoarvend first; no
// process when none is found. A process whose descriptors cannot be looked at (another
// user's) is not known to hold it, whatever the file says.
Holder WhoHolds(const std::string& file, pid_t named)
{
    struct stat locked {};
    if (stat(file.c_str(), &locked) != 0)
        return {};
    if (named > 0) {
        const std::string program = ProgramOf(named);
        if (!program.empty() && HasOpen(named, locked).value_or(false))
            return {named, program};
    }
    Holder holder;
    for (pid_t pid : OpenedBy(locked)) {
        const std::string program = ProgramOf(pid);
        if (program.empty())
            continue;
        if (holder.pid == 0 || (program == Hoarvend && !holder.IsHoarvend()))
            holder = {pid, program};
    }
    return holder;
}

// The line of a daemon that ends without serving the store: the lock on `file` is held
// by another process, whom the line names as far as it is known; "another hoarvend" only
// when that is a hoarvend that runs.
std::string HeldRefusal(const std::string& store, const std::string& file, const Holder& holder)
{
    if (holder.IsHoarvend())
        return "Another hoarvend serves " + store + " already (" + holder.HoldsTheLockOn(file, false) + ")" +
               EndsWithoutServing;
    if (holder.pid > 0)
        return store + " is locked by a program other than hoarvend (" + holder.HoldsTheLockOn(file) + ")" +
               EndsWithoutServing;
    return store + " is locked by a process not known (" + holder.HoldsTheLockOn(file) +
           "; no hoarvend that runs is known to hold it)" + EndsWithoutServing;
}

// The line of a daemon that ends without serving the store whose own lock another process
// holds: the holder of its lock file as far as it is known, else the holder of the
// store's lock. Only the holder of the store's own lock takes the lock file, so the lock
// file is read here and never locked: a lock taken only to look at it would refuse the
// lock file to a daemon that holds the store and is about to take it.
std::string ServedBy(const std::string& store, const StoreLock::Hook& hook)
{
    if (hook)
        hook(StoreLock::Stage::LookingForTheHolder);
    const std::string lockFile = store + ".lock";
    const Holder byLockFile = WhoHolds(lockFile, kit::InstanceLock::HolderNamedIn(lockFile));
    if (byLockFile.pid > 0)
        return HeldRefusal(store, lockFile, byLockFile);
    return HeldRefusal(store, store, WhoHolds(store, 0));
}

// The line of a daemon that ends without serving the store: the lock could not be taken.
std::string Refusal(const std::string& store, const kit::InstanceLock& lock)
{
    return "Cannot hold the lock of " + store + " (" + lock.Failure() + ")" + EndsWithoutServing;
}

// Held or ReadOnly as the lock file was taken; else Refused, with the line of a daemon
// that serves on and tries again when `sayWhy`.
StoreLock WithLockFile(const std::string& store, LockFile file, bool sayWhy)
{
    StoreLock taken;
    if (file.lock->Held()) {
        taken.outcome = StoreLock::Outcome::Held;
        taken.lock = std::move(file.lock);
    } else if (file.unwritable) {
        taken.outcome = StoreLock::Outcome::ReadOnly;
        taken.line = StoreLock::ReadOnlyLine(store, file.lock->Failure());
    } else if (sayWhy) {
        const std::string why = file.lock->Error() == 0
                                    ? WhoHolds(file.lock->Path(), file.lock->HolderPid()).HoldsTheLockOn(file.lock->Path())
                                    : file.lock->Failure();
        taken.line = store + " is not written while its lock cannot be taken (" + why +
                     "); hoarvend tries again at its next write";
    }
    return taken;
}

} // namespace

StoreLock StoreLock::Take(const std::string& store, kit::InstanceLock::Opener open, const Hook& hook)
{
    auto own = std::make_unique<kit::InstanceLock>(store, nullptr, kit::InstanceLock::File::Existing);
    StoreLock refused;
    if (!own->Held()) {
        refused.line = own->Error() == 0 ? ServedBy(store, hook) : Refusal(store, *own);
        return refused;
    }
    if (hook)
        hook(Stage::BetweenTheLocks);
    LockFile file = TakeFile(store, open);
    if (!file.lock->Held() && !file.unwritable) {
        // The store's lock goes before its holder is looked for: no lock is kept while the
        // processes are looked through.
        own.reset();
        if (file.lock->Error() != 0) {
            refused.line = Refusal(store, *file.lock);
        } else {
            if (hook)
                hook(Stage::LookingForTheHolder);
            refused.line = HeldRefusal(store, file.lock->Path(), WhoHolds(file.lock->Path(), file.lock->HolderPid()));
        }
        return refused;
    }
    StoreLock taken = WithLockFile(store, std::move(file), true);
    taken.store = std::move(own);
    return taken;
}

StoreLock StoreLock::TakeLockFile(const std::string& store, kit::InstanceLock::Opener open, bool sayWhy)
{
    return WithLockFile(store, TakeFile(store, open), sayWhy);
}

std::string StoreLock::HolderOfATransaction(const std::string& store)
{
    const std::string notKnown = "a process not known holds a lock on it";
    struct stat file {};
    if (stat(store.c_str(), &file) != 0)
        return notKnown;
    // The file as the list writes it: "<major>:<minor>:<inode>", the numbers of the device
    // in hexadecimal.
    char device[64];
    std::snprintf(device, sizeof device, "%02x:%02x:%lu", major(file.st_dev), minor(file.st_dev),
                  static_cast<unsigned long>(file.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: POSIX  ADVISORY  WRITE 812 08:01:1234 1073741824 1073742335". A lock waited
        // for ("1: -> POSIX ...") is not held, and one of an open file description
        // ("OFDLCK") names no process.
        std::istringstream fields(line);
        std::string number, kind, mode, access, locked;
        long pid = 0;
        if (!(fields >> number >> kind >> mode >> access >> pid >> locked) || kind != "POSIX" || locked != device ||
            pid <= 0 || pid == getpid())
            continue;
        const std::string program = ProgramOf(static_cast<pid_t>(pid));
        if (!program.empty())
            return "process " + std::to_string(pid) + " (" + program + ") holds a lock on it";
    }
    return notKnown;
}

std::string StoreLock::ReadOnlyLine(const std::string& store, const std::string& why)
{
    return "Serving " + store + " read-only: it cannot be written (" + why + ")";
}

} // namespace CoreData::Persistence
