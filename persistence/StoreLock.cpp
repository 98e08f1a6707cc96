#include "persistence/StoreLock.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace CoreData::Persistence {

StoreLock StoreLock::Take(const std::string& store, kit::InstanceLock::Opener open)
{
    StoreLock taken;
    auto lock = std::make_unique<kit::InstanceLock>(store + ".lock", open);
    if (lock->Held()) {
        taken.outcome = Outcome::Held;
        taken.lock = std::move(lock);
        return taken;
    }
    const int error = lock->Error();
    if (error == 0) {
        taken.line =
            "Another hoarvend serves " + store + " already (" + lock->HeldBy() + "); this one ends without serving it";
        return taken;
    }
    // A lock file the folder refused to make: the store's journal is refused alike.
    struct stat existing {};
    const bool refusedToMake = (error == EACCES || error == EPERM) && lstat(lock->Path().c_str(), &existing) != 0 &&
                               errno == ENOENT;
    if (error == EROFS || refusedToMake) {
        taken.outcome = Outcome::ReadOnly;
        taken.line = ReadOnlyLine(store, lock->Failure());
        return taken;
    }
    taken.line = "Cannot hold the lock of " + store + " (" + lock->Failure() + "); this one ends without serving it";
    return taken;
}

std::string StoreLock::ReadOnlyLine(const std::string& store, const std::string& why)
{
    return "Serving " + store + " read-only: it cannot be written (" + why + ")";
}

} // namespace CoreData::Persistence
