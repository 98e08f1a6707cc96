#include "persistence/Sqlite3Database.h"

#include "kit/Log.h"

#include <filesystem>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/stat.h>

namespace CoreData {
namespace Database {

namespace {

const unsigned int PoolSize = 33;
const int BusyTimeoutMs = 300;

// The file as a URI whose mode ("ro", "rw" or "rwc") binds the file alone: ATTACH opens
// every other file with the flags of the connection.
std::string FileUri(const std::string& path, const char* mode)
{
    // An absolute path after an empty authority, so that one that begins with "//" is a path.
    std::string uri = path.compare(0, 1, "/") == 0 ? "file://" : "file:";
    for (char c : path) {
        if (c == '%')
            uri += "%25";
        else if (c == '?')
            uri += "%3f";
        else if (c == '#')
            uri += "%23";
        else
            uri += c;
    }
    return uri + "?mode=" + mode;
}

// Whether the name gives SQLite a file (not the temporary or the in-memory database).
bool NamesAFile(const std::string& path)
{
    return !path.empty() && path != ":memory:";
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

Sqlite3Database::Sqlite3Database(const std::string& path, bool create, WriteRight mayWrite)
    : connection(nullptr),
      flags(SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_URI),
      // Absolute, as the working directory may change while the file is served; a link
      // in it is kept, never resolved.
      served(NamesAFile(path) ? std::filesystem::absolute(path).string() : std::string()),
      mayWrite(std::move(mayWrite))
{
    const bool writable = !this->mayWrite || this->mayWrite();
    const char* mode = !writable ? "ro" : create ? "rwc" : "rw";
    int result = sqlite3_open_v2(FileUri(path, mode).c_str(), &connection, flags, nullptr);
    if (result != SQLITE_OK) {
        try {
            Fail("Error while executing sqlite3_open() on " + path, result);
        } catch (...) {
            // SQLite hands out a connection even when the open fails.
            sqlite3_close(connection);
            connection = nullptr;
            throw;
        }
    }
    sqlite3_busy_timeout(connection, BusyTimeoutMs);
    for (StatementHandle handle = 0; handle < PoolSize; ++handle)
        freeHandles.push_back(handle);
}

bool Sqlite3Database::ReadOnly() const
{
    return sqlite3_db_readonly(connection, "main") == 1;
}

bool Sqlite3Database::Replaced() const
{
    if (served.empty())
        return false;
    // SQLite watches the file it opened, a link resolved: whether that file is still
    // at its own name.
    int moved = 0;
    if (sqlite3_file_control(connection, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0)
        return true;
    // It is; but the path served may lead to another file now: a file or a link put in
    // place of a link, or a link put in place of the file.
    const char* opened = sqlite3_db_filename(connection, "main");
    struct stat atPath {};
    struct stat atOpened {};
    return opened &&
           (stat(served.c_str(), &atPath) != 0 || stat(opened, &atOpened) != 0 || !SameFile(atPath, atOpened));
}

bool Sqlite3Database::MainDatabaseAlone() const
{
    // The pragma itself reads no schema, so it answers also while another connection
    // holds the file (the table-valued pragma_database_list does not), and on a file
    // that is no database. "temp" is listed once it has been used; it is unused again
    // once empty. A connection whose file is no database can have made no temporary
    // table since: it reads no statement.
    sqlite3_stmt* list = nullptr;
    bool alone = sqlite3_prepare_v2(connection, "PRAGMA database_list", -1, &list, nullptr) == SQLITE_OK;
    bool temporary = false;
    int result = SQLITE_ERROR;
    while (alone && (result = sqlite3_step(list)) == SQLITE_ROW) {
        const unsigned char* name = sqlite3_column_text(list, 1);
        const std::string schema = name ? reinterpret_cast<const char*>(name) : "";
        alone = schema == "main" || schema == "temp";
        temporary = temporary || schema == "temp";
    }
    sqlite3_finalize(list);
    return alone && result == SQLITE_DONE && (!temporary || CountOf("SELECT count(*) FROM temp.sqlite_master") == 0);
}

int Sqlite3Database::CountOf(const char* sql) const
{
    sqlite3_stmt* query = nullptr;
    int count = -1;
    if (sqlite3_prepare_v2(connection, sql, -1, &query, nullptr) == SQLITE_OK && sqlite3_step(query) == SQLITE_ROW)
        count = sqlite3_column_int(query, 0);
    sqlite3_finalize(query);
    return count;
}

void Sqlite3Database::ReopenWhenIdle()
{
    if (!statements.empty() || sqlite3_get_autocommit(connection) == 0)
        return;
    const bool replaced = Replaced();
    if (!replaced && !ReadOnly())
        return;
    // The file at the path served, whatever it is now.
    const std::string& file = served;
    if (file.empty() || (mayWrite && !mayWrite()))
        return;
    // The file alone without the create flag: a store that has gone is not made anew,
    // empty. Every other file is attached as the first connection attached it.
    sqlite3* reopened = nullptr;
    bool opened = sqlite3_open_v2(FileUri(file, "rw").c_str(), &reopened, flags, nullptr) == SQLITE_OK;
    const bool writable = opened && sqlite3_db_readonly(reopened, "main") == 0;
    // A file read-only still is worth opening only in place of one that was replaced.
    opened = opened && (writable || replaced);
    for (const Function& function : functions)
        opened = opened && Create(reopened, function) == SQLITE_OK;
    // An attached or a temporary database belongs to this connection and would be
    // lost with it, as would a statement or a transaction.
    if (!opened || !MainDatabaseAlone()) {
        sqlite3_close(reopened);
        return;
    }
    sqlite3_busy_timeout(reopened, waitForLocks ? BusyTimeoutMs : 0);
    if (sqlite3_close(connection) != SQLITE_OK)
        kit::Log::Error("Sqlite3Database: Error calling sqlite3_close()");
    connection = reopened;
    // A file that took the store's place is said by the caller, who finds out what it
    // holds.
    if (replaced)
        ++replacements;
    else
        kit::Log::Notice(file + " takes writes again and is opened read-write");
}

Sqlite3Database::~Sqlite3Database()
{
    for (auto& entry : statements)
        sqlite3_finalize(entry.second.statement);
    statements.clear();
    if (sqlite3_close(connection) != SQLITE_OK)
        kit::Log::Error("Sqlite3Database: Error calling sqlite3_close()");
    // The last given goes first: the store's lock file before the store's own lock, so
    // that a daemon that takes the store's lock finds its lock file free.
    while (!heldUntilClosed.empty())
        heldUntilClosed.pop_back();
}

void Sqlite3Database::HoldUntilClosed(std::shared_ptr<void> held)
{
    heldUntilClosed.push_back(std::move(held));
}

void Sqlite3Database::ReportError(const std::string& context, const int& code)
{
    std::string message = sqlite3_errmsg(connection);
    int errcode = sqlite3_errcode(connection);
    if (logErrors) {
        kit::Log::Error(context + ": " + message);
        kit::Log::Error(context + ": " + "   SQLite3 errcode: " + std::to_string(errcode) + " (" +
                        ResultCodeName(errcode) + ")");
        kit::Log::Error(context + ": " + "   Actual sqlite3 function return code: " + std::to_string(code) + " (" +
                        ResultCodeName(code) + ")");
    }
    if ((errcode & 0xff) == SQLITE_BUSY || (errcode & 0xff) == SQLITE_LOCKED)
        throw LockHeld(context + ": " + message);
    throw std::runtime_error(context + ": " + message);
}

void Sqlite3Database::Fail(const std::string& context, int code)
{
    ReportError(context, code);
    // Only an overriding ReportError that returns gets here.
    throw std::logic_error("ReportError returned for: " + context);
}

StatementHandle Sqlite3Database::FindNextOpenStatement()
{
    if (freeHandles.empty())
        Fail("FindNextOpenStatement(): All statements used!", -1);
    StatementHandle handle = freeHandles.back();
    freeHandles.pop_back();
    return handle;
}

std::string Sqlite3Database::ResultCodeName(int code)
{
    static const char* const names[] = {
        "SQLITE_OK",       "SQLITE_ERROR",    "SQLITE_INTERNAL", "SQLITE_PERM",   "SQLITE_ABORT",    "SQLITE_BUSY",
        "SQLITE_LOCKED",   "SQLITE_NOMEM",    "SQLITE_READONLY", "SQLITE_INTERRUPT", "SQLITE_IOERR", "SQLITE_CORRUPT",
        "SQLITE_NOTFOUND", "SQLITE_FULL",     "SQLITE_CANTOPEN", "SQLITE_PROTOCOL", "SQLITE_EMPTY",  "SQLITE_SCHEMA",
        "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT", "SQLITE_MISMATCH", "SQLITE_MISUSE", "SQLITE_NOLFS",  "SQLITE_AUTH",
        "SQLITE_FORMAT",   "SQLITE_RANGE",    "SQLITE_NOTADB",
    };
    if (code >= 0 && code < static_cast<int>(sizeof(names) / sizeof(names[0])))
        return names[code];
    if (code == SQLITE_ROW)
        return "SQLITE_ROW";
    if (code == SQLITE_DONE)
        return "SQLITE_DONE";
    return "NOT_LISTED_ERROR_CODE";
}

Sqlite3Database::Prepared& Sqlite3Database::Lookup(StatementHandle statement)
{
    auto found = statements.find(statement);
    if (found == statements.end())
        throw std::invalid_argument("statement handle " + std::to_string(statement) + " names no prepared statement");
    return found->second;
}

void Sqlite3Database::CheckParameter(int parameter) const
{
    if (parameter < 1)
        throw std::invalid_argument("index must be greater than zero.");
}

StatementHandle Sqlite3Database::Prepare(const std::string& sql)
{
    ReopenWhenIdle();
    StatementHandle handle = FindNextOpenStatement();
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr);
    if (result != SQLITE_OK) {
        // A failed prepare leaves no statement behind; the handle goes back.
        sqlite3_finalize(statement);
        freeHandles.push_back(handle);
        Fail("Error while executing sqlite3_prepare_v2()", result);
    }
    statements[handle] = Prepared{statement, false};
    return handle;
}

void Sqlite3Database::Finalize(StatementHandle statement)
{
    Prepared prepared = Lookup(statement);
    // sqlite3_finalize frees the statement whatever it returns, so the entry
    // goes and the handle returns to the pool in every case.
    int result = sqlite3_finalize(prepared.statement);
    statements.erase(statement);
    freeHandles.push_back(statement);
    if (result != SQLITE_OK && !prepared.stepFailed)
        Fail("Error while executing sqlite3_finalize()", result);
}

void Sqlite3Database::Reset(StatementHandle statement)
{
    Prepared& prepared = Lookup(statement);
    int result = sqlite3_reset(prepared.statement);
    prepared.stepFailed = false;
    if (result != SQLITE_OK)
        Fail("Error while executing sqlite3_reset()", result);
}

bool Sqlite3Database::Step(StatementHandle statement)
{
    Prepared& prepared = Lookup(statement);
    int result = sqlite3_step(prepared.statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    prepared.stepFailed = true;
    Fail("Error while executing sqlite3_step()", result);
}

void Sqlite3Database::ExecuteStatement(StatementHandle statement)
{
    Prepared& prepared = Lookup(statement);
    int result = sqlite3_step(prepared.statement);
    if (result == SQLITE_DONE)
        return;
    if (result == SQLITE_ROW)
        Fail("The statement gave a result row where it was to give none", result);
    prepared.stepFailed = true;
    Fail("Running the statement failed", result);
}

Nullable<std::string> Sqlite3Database::GetText(int column, StatementHandle statement)
{
    sqlite3_stmt* s = Lookup(statement).statement;
    if (sqlite3_column_type(s, column) == SQLITE_NULL)
        return Nullable<std::string>();
    const unsigned char* text = sqlite3_column_text(s, column);
    return Nullable<std::string>(text ? std::string(reinterpret_cast<const char*>(text)) : std::string());
}

Nullable<int> Sqlite3Database::GetInt(int column, StatementHandle statement)
{
    sqlite3_stmt* s = Lookup(statement).statement;
    if (sqlite3_column_type(s, column) == SQLITE_NULL)
        return Nullable<int>();
    return Nullable<int>(sqlite3_column_int(s, column));
}

Nullable<double> Sqlite3Database::GetDouble(int column, StatementHandle statement)
{
    sqlite3_stmt* s = Lookup(statement).statement;
    if (sqlite3_column_type(s, column) == SQLITE_NULL)
        return Nullable<double>();
    return Nullable<double>(sqlite3_column_double(s, column));
}

void Sqlite3Database::BindText(int parameter, const std::string& text, StatementHandle statement)
{
    CheckParameter(parameter);
    int result = sqlite3_bind_text(Lookup(statement).statement, parameter, text.c_str(), -1, SQLITE_TRANSIENT);
    if (result != SQLITE_OK)
        Fail("Error while executing sqlite3_bind_text()", result);
}

void Sqlite3Database::BindInt(int parameter, int value, StatementHandle statement)
{
    CheckParameter(parameter);
    int result = sqlite3_bind_int(Lookup(statement).statement, parameter, value);
    if (result != SQLITE_OK)
        Fail("Error while executing sqlite3_bind_int()", result);
}

void Sqlite3Database::BindDouble(int parameter, double value, StatementHandle statement)
{
    CheckParameter(parameter);
    int result = sqlite3_bind_double(Lookup(statement).statement, parameter, value);
    if (result != SQLITE_OK)
        Fail("Error while executing sqlite3_bind_double()", result);
}

void Sqlite3Database::ClearBindings(StatementHandle statement)
{
    int result = sqlite3_clear_bindings(Lookup(statement).statement);
    if (result != SQLITE_OK)
        Fail("Error while executing sqlite3_clear_bindings()", result);
}

void Sqlite3Database::ResetAndClearBindings(StatementHandle statement)
{
    Reset(statement);
    ClearBindings(statement);
}

void Sqlite3Database::Exec(const std::string& sql)
{
    ReopenWhenIdle();
    int result = sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        Fail("Error while executing sqlite3_exec()", result);
}

int Sqlite3Database::DataCount(StatementHandle statement)
{
    return sqlite3_data_count(Lookup(statement).statement);
}

std::string Sqlite3Database::FileOf(const std::string& schema)
{
    if (schema == "main" && !served.empty())
        return served;
    const char* file = sqlite3_db_filename(connection, schema.c_str());
    return file ? file : "";
}

bool Sqlite3Database::SetErrorLogging(bool on)
{
    bool previous = logErrors;
    logErrors = on;
    return previous;
}

bool Sqlite3Database::SetLockWaiting(bool on)
{
    bool previous = waitForLocks;
    waitForLocks = on;
    sqlite3_busy_timeout(connection, on ? BusyTimeoutMs : 0);
    return previous;
}

int Sqlite3Database::Changes()
{
    return sqlite3_changes(connection);
}

unsigned Sqlite3Database::Replacements() const
{
    return replacements;
}

int Sqlite3Database::Create(sqlite3* on, const Function& function)
{
    return sqlite3_create_function(on, function.name.c_str(), function.argumentCount, function.textEncoding,
                                   function.userData, function.scalar, function.step, function.final);
}

void Sqlite3Database::CreateFunction(const std::string& name, int argumentCount, int textEncoding, void* userData,
                                     ScalarFunction scalar, ScalarFunction step, FinalFunction final)
{
    Function function{name, argumentCount, textEncoding, userData, scalar, step, final};
    int result = Create(connection, function);
    if (result != SQLITE_OK)
        Fail("Error while executing sqlite3_create_function()", result);
    functions.push_back(function);
}

} // namespace Database
} // namespace CoreData
