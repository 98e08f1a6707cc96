#pragma once

#include "persistence/IDatabase.h"

namespace CoreData {
namespace Database {

// Has a database wait for the locks of other connections, or not, while the guard
// lives; the previous setting comes back after.
class LockWaiting {
public:
    LockWaiting(IDatabase& database, bool on) : database(database), previous(database.SetLockWaiting(on)) {}
    ~LockWaiting() { database.SetLockWaiting(previous); }
    LockWaiting(const LockWaiting&) = delete;
    LockWaiting& operator=(const LockWaiting&) = delete;

private:
    IDatabase& database;
    bool previous;
};

} // namespace Database
} // namespace CoreData
