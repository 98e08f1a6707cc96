#include "persistence/StoreLock.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <utility>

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

// Who serves a store whose own lock another process holds: the process its lock file
// names while that is held, else the holder of the store's lock.
std::string ServedBy(const kit::InstanceLock& storeLock, kit::InstanceLock::Opener open)
{
    const kit::InstanceLock file(storeLock.Path() + ".lock", open, kit::InstanceLock::File::Existing);
    if (!file.Held() && file.Error() == 0 && file.HolderPid() > 0)
        return file.HeldBy();
    return storeLock.HeldBy();
}

// The line of a daemon that ends without serving the store: `lock` is held by another
// process (`holder` says which), or could not be taken.
std::string Refusal(const std::string& store, const kit::InstanceLock& lock, const std::string& holder)
{
    if (lock.Error() != 0)
        return "Cannot hold the lock of " + store + " (" + lock.Failure() + ")" + EndsWithoutServing;
    return "Another hoarvend serves " + store + " already (" + holder + ")" + EndsWithoutServing;
}

// Held or ReadOnly as the lock file was taken; else Refused, with the line of a daemon
// that serves on and tries again.
StoreLock WithLockFile(const std::string& store, LockFile file)
{
    StoreLock taken;
    if (file.lock->Held()) {
        taken.outcome = StoreLock::Outcome::Held;
        taken.lock = std::move(file.lock);
    } else if (file.unwritable) {
        taken.outcome = StoreLock::Outcome::ReadOnly;
        taken.line = StoreLock::ReadOnlyLine(store, file.lock->Failure());
    } else {
        const std::string why = file.lock->Error() == 0 ? file.lock->HeldBy() : file.lock->Failure();
        taken.line = store + " is not written while its lock cannot be taken (" + why +
                     "); hoarvend tries again at its next write";
    }
    return taken;
}

} // namespace

StoreLock StoreLock::Take(const std::string& store, kit::InstanceLock::Opener open)
{
    auto own = std::make_unique<kit::InstanceLock>(store, nullptr, kit::InstanceLock::File::Existing);
    StoreLock refused;
    if (!own->Held()) {
        refused.line = Refusal(store, *own, own->Error() == 0 ? ServedBy(*own, open) : std::string());
        return refused;
    }
    LockFile file = TakeFile(store, open);
    if (!file.lock->Held() && !file.unwritable) {
        refused.line = Refusal(store, *file.lock, file.lock->HeldBy());
        return refused;
    }
    StoreLock taken = WithLockFile(store, std::move(file));
    taken.store = std::move(own);
    return taken;
}

StoreLock StoreLock::TakeLockFile(const std::string& store, kit::InstanceLock::Opener open)
{
    return WithLockFile(store, TakeFile(store, open));
}

std::string StoreLock::ReadOnlyLine(const std::string& store, const std::string& why)
{
    return "Serving " + store + " read-only: it cannot be written (" + why + ")";
}

} // namespace CoreData::Persistence
