#include "persistence/StoreLock.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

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

} // namespace

StoreLock StoreLock::Take(const std::string& store, kit::InstanceLock::Opener open)
{
    StoreLock taken;
    auto own = std::make_unique<kit::InstanceLock>(store, nullptr, kit::InstanceLock::File::Existing);
    if (!own->Held()) {
        taken.line = own->Error() == 0
                         ? "Another hoarvend serves " + store + " already (" + ServedBy(*own, open) + ")" +
                               EndsWithoutServing
                         : "Cannot hold the lock of " + store + " (" + own->Failure() + ")" + EndsWithoutServing;
        return taken;
    }
    LockFile file = TakeFile(store, open);
    if (file.lock->Held()) {
        taken.outcome = Outcome::Held;
        taken.store = std::move(own);
        taken.lock = std::move(file.lock);
    } else if (file.unwritable) {
        taken.outcome = Outcome::ReadOnly;
        taken.store = std::move(own);
        taken.line = ReadOnlyLine(store, file.lock->Failure());
    } else if (file.lock->Error() == 0) {
        taken.line = "Another hoarvend serves " + store + " already (" + file.lock->HeldBy() + ")" + EndsWithoutServing;
    } else {
        taken.line = "Cannot hold the lock of " + store + " (" + file.lock->Failure() + ")" + EndsWithoutServing;
    }
    return taken;
}

StoreLock StoreLock::TakeLockFile(const std::string& store, kit::InstanceLock::Opener open)
{
    StoreLock taken;
    LockFile file = TakeFile(store, open);
    if (file.lock->Held()) {
        taken.outcome = Outcome::Held;
        taken.lock = std::move(file.lock);
    } else if (file.unwritable) {
        taken.outcome = Outcome::ReadOnly;
        taken.line = ReadOnlyLine(store, file.lock->Failure());
    } else {
        const std::string why = file.lock->Error() == 0 ? file.lock->HeldBy() : file.lock->Failure();
        taken.line = store + " is not written while its lock cannot be taken (" + why +
                     "); hoarvend tries again at its next write";
    }
    return taken;
}

std::string StoreLock::ReadOnlyLine(const std::string& store, const std::string& why)
{
    return "Serving " + store + " read-only: it cannot be written (" + why + ")";
}

} // namespace CoreData::Persistence
