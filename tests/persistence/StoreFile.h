#pragma once

// A settings store for the persistence daemon's tests, reached through its own
// SQLite connection. The `sysvar` table has the daemon's columns, and a trigger
// logs every UPDATE that reaches a row in `updates`, in the same transaction, so
// the log holds exactly the committed writes.

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace coredata::test {

class StoreFile {
public:
    // Opens (and creates) the file; with a schema, creates `sysvar` and the log.
    explicit StoreFile(const std::string& path, bool withSchema = true) : path_(path)
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
        // Waits out the daemon's short write transactions.
        sqlite3_busy_timeout(db_, 20000);
        if (withSchema) {
            Exec("CREATE TABLE sysvar (id TEXT PRIMARY KEY NOT NULL, value TEXT, type TEXT, commit_delay_secs INTEGER, "
                 "category INTEGER);");
            LogUpdates();
        }
    }
    ~StoreFile() { sqlite3_close(db_); }
    StoreFile(const StoreFile&) = delete;
    StoreFile& operator=(const StoreFile&) = delete;

    const std::string& Path() const { return path_; }

    // Starts the log of the UPDATEs of an existing `sysvar` (one made from SQL
    // scripts, say).
    void LogUpdates()
    {
        Exec("CREATE TABLE updates (seq INTEGER PRIMARY KEY, id TEXT, value TEXT);"
             "CREATE TRIGGER log_update AFTER UPDATE ON sysvar "
             "BEGIN INSERT INTO updates (id, value) VALUES (new.id, new.value); END;");
    }

    void Exec(const std::string& sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string text = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(text + " in: " + sql);
        }
    }

    void Add(const std::string& id, const std::string& type, const std::string& value, int delay, int category = 0)
    {
        Rows("INSERT INTO sysvar (id, value, type, commit_delay_secs, category) VALUES (?, ?, ?, ?, ?)",
             {id, value, type, std::to_string(delay), std::to_string(category)});
    }

    // The stored text of the row; "<none>" without a row, "<null>" for NULL.
    std::string Value(const std::string& id)
    {
        auto rows = Rows("SELECT ifnull(value, '<null>') FROM sysvar WHERE id = ?", {id});
        return rows.empty() ? "<none>" : rows.front();
    }

    // The texts written to the row, oldest first.
    std::vector<std::string> Updates(const std::string& id)
    {
        return Rows("SELECT value FROM updates WHERE id = ? ORDER BY seq", {id});
    }
    int UpdateCount() { return std::stoi(Rows("SELECT count(*) FROM updates").front()); }

    // The first column of every result row as text (NULL as "<null>"); the
    // parameters are bound as texts in order.
    std::vector<std::string> Rows(const std::string& sql, const std::vector<std::string>& parameters = {})
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
        for (std::size_t i = 0; i < parameters.size(); ++i)
            sqlite3_bind_text(statement, static_cast<int>(i + 1), parameters[i].c_str(), -1, SQLITE_TRANSIENT);
        std::vector<std::string> rows;
        int result;
        while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
            auto text = sqlite3_column_text(statement, 0);
            rows.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
        }
        sqlite3_finalize(statement);
        if (result != SQLITE_DONE)
            throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
        return rows;
    }

    // The daemon's note of an import whose items may not all have their values
    // yet, as "id|previous" ordered by id; empty without one.
    std::vector<std::string> PendingImport()
    {
        if (Rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'pending_import'").empty())
            return {};
        return Rows("SELECT id || '|' || ifnull(previous, '<null>') FROM pending_import ORDER BY id");
    }

    // Every `sysvar` row as "id|value|type|delay|category", ordered by id.
    std::vector<std::string> Sysvar()
    {
        return Rows("SELECT id || '|' || ifnull(value, '<null>') || '|' || ifnull(type, '<null>') || '|' || "
                    "ifnull(commit_delay_secs, '<null>') || '|' || ifnull(category, '<null>') FROM sysvar ORDER BY id");
    }

private:
    std::string path_;
    sqlite3* db_ = nullptr;
};

} // namespace coredata::test
