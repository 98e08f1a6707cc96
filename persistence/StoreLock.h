#pragma once

#include "kit/InstanceLock.h"

#include <memory>
#include <string>

namespace CoreData::Persistence {

// How the persistence daemon may serve its store, decided by taking the store's lock
// "<store>.lock" (one daemon per store: two would both commit every change and run
// every import):
// - Held: the daemon serves the store.
// - ReadOnly: the lock file cannot be made or opened because nothing may be written
//   there: the open failed with EROFS (a file system that went read-only after errors,
//   whatever access() still says), or with EACCES while there is no lock file yet (a
//   folder that takes no new file, where SQLite cannot make its journal either). No
//   daemon can change such a store and SQLite still reads it: it is served read-only,
//   every row declared with its stored value, every write it refuses logged as that
//   row's failure, until the lock can be taken: then the daemon holds it and writes.
// - Refused: another daemon holds the lock (the line names its process), or the lock
//   cannot be taken for any other reason (the line names the lock file and why); the
//   daemon ends without serving.
struct StoreLock {
    enum class Outcome { Held, ReadOnly, Refused };

    Outcome outcome = Outcome::Refused;
    // Held: the lock, to be kept as long as the store is served.
    std::unique_ptr<kit::InstanceLock> lock;
    // ReadOnly: the warning; Refused: the refusal, one line.
    std::string line;

    // Takes the lock of the store at the path. The opener stands in for open(2) in tests.
    static StoreLock Take(const std::string& store, kit::InstanceLock::Opener open = nullptr);
    // The warning for a store served read-only, and why it cannot be written.
    static std::string ReadOnlyLine(const std::string& store, const std::string& why);
};

} // namespace CoreData::Persistence
