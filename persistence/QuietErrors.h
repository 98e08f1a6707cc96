#pragma once

#include "persistence/IDatabase.h"

namespace CoreData {
namespace Database {

// Keeps a database from logging its failures while the guard lives, for a
// caller that reports them itself; the previous setting comes back after.
class QuietErrors {
public:
    explicit QuietErrors(IDatabase& database) : database(database), previous(database.SetErrorLogging(false)) {}
    ~QuietErrors() { database.SetErrorLogging(previous); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    IDatabase& database;
    bool previous;
};

} // namespace Database
} // namespace CoreData
