#pragma once

#include "persistence/IDatabase.h"

#include <string>

namespace CoreData {
namespace Database {

// Prepares a statement and finalizes it when the guard goes out of scope, on
// every path, so a failing step or bind never keeps a statement handle.
class StatementGuard {
public:
    StatementGuard(IDatabase& database, const std::string& sql);
    ~StatementGuard();
    StatementGuard(const StatementGuard&) = delete;
    StatementGuard& operator=(const StatementGuard&) = delete;

    StatementHandle Handle() const { return handle; }
    // Finalizes now and reports a failure; the destructor then does nothing.
    void Finalize();

private:
    IDatabase& database;
    StatementHandle handle;
    bool open;
};

} // namespace Database
} // namespace CoreData
