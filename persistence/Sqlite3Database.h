#pragma once

#include "persistence/IDatabase.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_context;
struct sqlite3_value;

namespace CoreData {
namespace Database {

// IDatabase over one SQLite connection. Statements are named by handles from
// a fixed pool of 33 (0 to 32), handed out last-in first-out: the first
// Prepare gets 32, and a finalized handle is the next one handed out.
//
// The database is the file at the path given, as given: SQLite opens the file a link
// there leads to, but the path is what is served and named (FileOf("main")), and
// whatever is put at it later is the database from then on.
//
// A file that cannot be written when it is opened (its mode, a read-only file
// system) is opened read-only by SQLite without a word. Such a connection is
// opened again read-write as soon as the file takes writes; and a file replaced
// while it is open (another renamed over its path, or over the file a link there
// led to; a link put at the path, or led elsewhere), which SQLite no longer lets
// anyone write through the old connection or which is no longer the one at the
// path, is opened anew, whatever it is: what it holds, or that it is no database,
// is for the caller to find out, who learns of it by Replacements(). Every Prepare
// and Exec that finds no statement prepared, no transaction open, no database
// attached and no temporary table tries once, and on success the new connection
// takes the place of the old one; the pool, the functions created, the error
// logging and the waiting for locks go on as they were. Every connection has the
// flags of the first, the create flag included: a file attached is opened (and
// made) alike before and after; the mode the file itself is opened with ("ro",
// "rw" or "rwc") is given in its URI, so that a file opened again is never made
// anew.
//
// What must outlive the connection (the store's own lock, which a close of the
// file's descriptors must find held) is given to HoldUntilClosed: it is let go
// only once the last connection is closed, the last given first.
class Sqlite3Database : public IDatabase {
public:
    using ScalarFunction = void (*)(sqlite3_context*, int, sqlite3_value**);
    using FinalFunction = void (*)(sqlite3_context*);
    // Whether the file may be written now (the holder of its lock, say).
    using WriteRight = std::function<bool()>;

    // Opens the file read-write; with create set a missing file is created.
    // With a write right, the file is opened read-write only when the right is
    // given, read-only otherwise; while it is read-only, the right is asked
    // again before every try to open it read-write.
    Sqlite3Database(const std::string& path, bool create, WriteRight mayWrite = nullptr);
    // Finalizes every statement still prepared, closes the connection, and only then
    // lets go of what HoldUntilClosed was given, in the reverse order.
    ~Sqlite3Database() override;
    Sqlite3Database(const Sqlite3Database&) = delete;
    Sqlite3Database& operator=(const Sqlite3Database&) = delete;

    StatementHandle Prepare(const std::string& sql) override;
    void Finalize(StatementHandle statement) override;
    void Reset(StatementHandle statement) override;
    bool Step(StatementHandle statement) override;
    void ExecuteStatement(StatementHandle statement) override;
    Nullable<std::string> GetText(int column, StatementHandle statement) override;
    Nullable<int> GetInt(int column, StatementHandle statement) override;
    Nullable<double> GetDouble(int column, StatementHandle statement) override;
    void BindText(int parameter, const std::string& text, StatementHandle statement) override;
    void BindInt(int parameter, int value, StatementHandle statement) override;
    void BindDouble(int parameter, double value, StatementHandle statement) override;
    void ClearBindings(StatementHandle statement) override;
    void ResetAndClearBindings(StatementHandle statement) override;
    void Exec(const std::string& sql) override;
    int DataCount(StatementHandle statement) override;
    std::string FileOf(const std::string& schema) override;
    bool SetErrorLogging(bool on) override;
    bool SetLockWaiting(bool on) override;
    int Changes() override;
    unsigned Replacements() const override;

    // Keeps the object until the connection is closed, whatever owns this database.
    void HoldUntilClosed(std::shared_ptr<void> held);

    // Logs the failure in three lines at error level, unless error logging is
    // off, and raises it as std::runtime_error "<context>: <SQLite's message>".
    [[noreturn]] virtual void ReportError(const std::string& context, const int& code);

    // Takes the handle at the back of the pool; an empty pool is a failure.
    StatementHandle FindNextOpenStatement();
    // "SQLITE_OK" ... "SQLITE_NOTADB", "SQLITE_ROW", "SQLITE_DONE", else "NOT_LISTED_ERROR_CODE".
    static std::string ResultCodeName(int code);

    void CreateFunction(const std::string& name, int argumentCount, int textEncoding, void* userData,
                        ScalarFunction scalar, ScalarFunction step, FinalFunction final);

    // Whether the connection writes nothing: SQLite opened the file read-only,
    // or the write right was refused.
    bool ReadOnly() const;
    // Whether the file the connection has open is no longer the one at the path
    // served (replaced, moved or deleted, or the path leads elsewhere now).
    bool Replaced() const;

private:
    struct Prepared {
        sqlite3_stmt* statement;
        // The last step failed and was reported; SQLite repeats that failure
        // when the statement is finalized.
        bool stepFailed;
    };

    // ReportError, and never return even when an override of it does.
    [[noreturn]] void Fail(const std::string& context, int code);
    Prepared& Lookup(StatementHandle statement);
    void CheckParameter(int parameter) const;
    // A connection that nothing is using is opened again when it is read-only and
    // the file takes writes, or when its file was replaced; with a write right,
    // only while the right is given. Nothing changes otherwise.
    void ReopenWhenIdle();
    // Only the main database is known to the connection: none is attached,
    // and no temporary one is in use (also on a connection whose file is no
    // database).
    bool MainDatabaseAlone() const;
    // The single number a query gives, outside the pool; -1 when it fails.
    int CountOf(const char* sql) const;

    struct Function {
        std::string name;
        int argumentCount;
        int textEncoding;
        void* userData;
        ScalarFunction scalar;
        ScalarFunction step;
        FinalFunction final;
    };
    // Creates the function on the connection; returns SQLite's result.
    static int Create(sqlite3* on, const Function& function);

    sqlite3* connection;
    // The flags of every open (sqlite3_open_v2), and so of every ATTACH.
    int flags;
    // The path served, absolute, its links kept; empty for a database that is no file.
    std::string served;
    std::map<StatementHandle, Prepared> statements;
    std::deque<StatementHandle> freeHandles;
    bool logErrors = true;
    bool waitForLocks = true;
    WriteRight mayWrite;
    // The functions created, for a connection opened again.
    std::vector<Function> functions;
    // See Replacements.
    unsigned replacements = 0;
    // Let go of after the close; see HoldUntilClosed.
    std::vector<std::shared_ptr<void>> heldUntilClosed;
};

} // namespace Database
} // namespace CoreData
