#pragma once

#include "kit/InstanceLock.h"

#include <functional>
#include <memory>
#include <string>

namespace CoreData::Persistence {

// How the persistence daemon may serve its store, decided by taking the store's locks
// (one daemon per store: two would both commit every change and run every import):
// first a lock on the store file itself, which works also where nothing may be written
// (a read-only folder or file system), then the lock file "<store>.lock" beside it,
// which names the daemon's process:
// - Held: the daemon holds both and serves the store.
// - ReadOnly: it holds the store's own lock, but the lock file cannot be made or opened
//   because nothing may be written there: the open failed with EROFS (a file system
//   that went read-only after errors, whatever access() still says), or with EACCES
//   while there is no lock file yet (a folder that takes no new file, where SQLite
//   cannot make its journal either). No daemon can change such a store and SQLite still
//   reads it: it is served read-only, every row declared with its stored value, every
//   write it refuses logged as that row's failure, until the lock file can be taken
//   (TakeLockFile): then the daemon holds it and writes.
// - Refused: another daemon serves the store (the line names its process where its lock
//   file does, else the store's lock), or a lock cannot be taken for any other reason
//   (the line names the file and why); the daemon ends without serving.
//
// Of any number of daemons started at once, the one that takes the store's own lock
// serves: only that one ever takes the lock file, and a daemon refused reads the lock
// file, never locks it, to learn who serves. No lock is kept while the processes are
// looked through for the holder: a daemon refused at the lock file lets go of the
// store's lock first. A holder is named only where it is known to hold the lock (it
// runs and has the locked file open); a process whose descriptors cannot be looked at
// is not, whatever the lock file says.
//
// The store's own lock is a flock of its own descriptor of the store, apart from the
// locks SQLite takes on its own descriptors (POSIX locks, which a close of any
// descriptor of the file drops): so it is held as long as the store is served and is
// given up only once SQLite has closed the store.
struct StoreLock {
    enum class Outcome { Held, ReadOnly, Refused };
    // The moments of a take at which tests hold the taker, as a loaded board may.
    enum class Stage { BetweenTheLocks, LookingForTheHolder };
    using Hook = std::function<void(Stage)>;

    Outcome outcome = Outcome::Refused;
    // Held and ReadOnly: the lock on the store file itself, to be kept as long as the
    // store is served.
    std::unique_ptr<kit::InstanceLock> store;
    // Held: the lock file, to be kept as long as the store is served.
    std::unique_ptr<kit::InstanceLock> lock;
    // ReadOnly: the warning; Refused: the refusal, one line.
    std::string line;

    // Takes the locks of the store at the path. The opener stands in for open(2) of the
    // lock file in tests, and the hook is called at each stage reached.
    static StoreLock Take(const std::string& store, kit::InstanceLock::Opener open = nullptr, const Hook& hook = nullptr);
    // The lock file alone, for a daemon that serves the store read-only and holds the
    // store's own lock: Held, ReadOnly while it still cannot be made, Refused while
    // another process holds it or it cannot be taken for another reason (the line says
    // so, for a daemon that serves on and tries again). Without `sayWhy` a refusal has no
    // line, and its holder is not looked for in every process: for a daemon that said it
    // already and tries again at every write.
    static StoreLock TakeLockFile(const std::string& store, kit::InstanceLock::Opener open = nullptr,
                                  bool sayWhy = true);
    // The warning for a store served read-only, and why it cannot be written.
    static std::string ReadOnlyLine(const std::string& store, const std::string& why);
    // Who holds a lock of SQLite's kind on the store (another program's transaction), as
    // far as the kernel's list of locks names a process other than this one that runs:
    // "process 812 (sqlite3) holds a lock on it", else "a process not known holds a lock
    // on it".
    static std::string HolderOfATransaction(const std::string& store);
};

} // namespace CoreData::Persistence
