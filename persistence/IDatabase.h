#pragma once

#include "persistence/Nullable.h"

#include <stdexcept>
#include <string>

namespace CoreData {
namespace Database {

// Names one prepared statement of a database; drawn from the database's pool.
using StatementHandle = unsigned int;

// A failure because another connection holds a lock on the database: the same
// statement may succeed later, once the lock is gone.
class LockHeld : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The persistence daemon's access to its SQL store. Every failing call is
// logged and raised as std::runtime_error (LockHeld for a lock another connection
// holds), so callers carry no error checks.
// Parameter numbers start at 1, column numbers at 0.
class IDatabase {
public:
    virtual StatementHandle Prepare(const std::string& sql) = 0;
    virtual void Finalize(StatementHandle statement) = 0;
    virtual void Reset(StatementHandle statement) = 0;
    // True when a result row is ready, false when the statement has finished.
    virtual bool Step(StatementHandle statement) = 0;
    // Runs a statement that must finish without a result row.
    virtual void ExecuteStatement(StatementHandle statement) = 0;
    virtual Nullable<std::string> GetText(int column, StatementHandle statement) = 0;
    virtual Nullable<int> GetInt(int column, StatementHandle statement) = 0;
    virtual Nullable<double> GetDouble(int column, StatementHandle statement) = 0;
    virtual void BindText(int parameter, const std::string& text, StatementHandle statement) = 0;
    virtual void BindInt(int parameter, int value, StatementHandle statement) = 0;
    virtual void BindDouble(int parameter, double value, StatementHandle statement) = 0;
    virtual void ClearBindings(StatementHandle statement) = 0;
    virtual void ResetAndClearBindings(StatementHandle statement) = 0;
    virtual void Exec(const std::string& sql) = 0;
    virtual int DataCount(StatementHandle statement) = 0;
    // The file of an attached database ("main" is the store itself, named by the
    // path it is served at, a link there not resolved), for messages and checks;
    // empty for a temporary or in-memory database.
    virtual std::string FileOf(const std::string& schema) = 0;
    // Whether failures are logged before they are raised (on at the start);
    // returns the previous setting. See QuietErrors.
    virtual bool SetErrorLogging(bool on) = 0;
    // Whether a statement that meets a lock of another connection waits a while
    // for it before it fails (on at the start); returns the previous setting. See
    // LockWaiting.
    virtual bool SetLockWaiting(bool on) = 0;
    // The rows the last INSERT, UPDATE or DELETE that finished changed.
    virtual int Changes() = 0;
    // How many times the file found at the store's path was another than the one
    // open, and was opened in its place (whatever it holds: it may be no database at
    // all). What a caller knows of the store's content is to be looked at again when
    // this changes.
    virtual unsigned Replacements() const = 0;
    virtual ~IDatabase() = default;
};

} // namespace Database
} // namespace CoreData
