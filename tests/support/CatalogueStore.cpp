/*
 * Builds, reads and checks sysvar stores through the SQLite C API. Script turns the catalogue's
 * settings into SQL, which WriteStore runs against a file. RowsOfScript and RowsOfStore both load
 * the table through ReadRows into a map keyed by id. Compare walks the catalogue against such a
 * map. Every connection and prepared statement sits in a unique_ptr whose deleter closes or
 * finalizes it, so each throw still releases them.
 */
#include "support/CatalogueStore.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace coredata::test {

namespace {

using Catalogue = CoreData::Persistence::ExternalItemCatalogue;

// Makes an SQL string literal by doubling each single quote, so it's becomes 'it''s'.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

// A NULL column reads as an empty string, so a setting stored without a value compares as the text
// "".
std::string Column(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// The value as its type compares it; a text that is no value of the type stays as it is.
std::string Comparable(const std::string& type, const std::string& text)
{
    // Both sides of Compare go through this, so an unreadable stored value and an unreadable
    // default differ only when their texts differ.
    try {
        return Catalogue::CanonicalText(type, text);
    } catch (const std::exception&) {
        return "unreadable text " + text;
    }
}

} // namespace

void CatalogueStore::WriteStore(const std::string& path, const CoreData::Persistence::ExternalItemCatalogue& catalogue,
                                const std::string& extraSql)
{
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open(path.c_str(), &raw);
    // sqlite3_open can hand back a handle even when it fails, and the guard closes it either way
    // before the throw.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    if (opened != SQLITE_OK)
        throw std::runtime_error("cannot open the store " + path);
    char* error = nullptr;
    // The script begins with CREATE TABLE, so a file that already has a sysvar table fails here
    // and throws; extraSql runs after the COMMIT, outside the script's transaction.
    if (sqlite3_exec(db.get(), (Script(catalogue) + extraSql).c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("cannot write the store " + path + ": " + message);
    }
}

namespace {

CatalogueStore::Rows ReadRows(sqlite3* db)
{
    sqlite3_stmt* raw_statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT id, value, type, commit_delay_secs, category FROM sysvar", -1, &raw_statement,
                           nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("the store has no sysvar table: ") + sqlite3_errmsg(db));
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw_statement, sqlite3_finalize);
    CatalogueStore::Rows rows;
    // Rows are keyed by id, so a later row with the same id replaces an earlier one; NULL integer
    // columns read as 0.
    while (sqlite3_step(statement.get()) == SQLITE_ROW)
        rows[Column(statement.get(), 0)] = CatalogueStore::Row{Column(statement.get(), 1), Column(statement.get(), 2),
                                                               sqlite3_column_int(statement.get(), 3),
                                                               sqlite3_column_int(statement.get(), 4)};
    return rows;
}

} // namespace

CatalogueStore::Rows CatalogueStore::RowsOfScript(const std::string& sql)
{
    sqlite3* raw = nullptr;
    // Each call gets a fresh in-memory database that vanishes with the closed handle, so one
    // script never sees another's tables.
    if (sqlite3_open(":memory:", &raw) != SQLITE_OK)
        throw std::runtime_error("cannot open a database in memory");
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    char* error = nullptr;
    if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("the store script fails: " + message);
    }
    return ReadRows(db.get());
}

CatalogueStore::Rows CatalogueStore::RowsOfStore(const std::string& path)
{
    sqlite3* raw = nullptr;
    // Opening read-only means reading never creates or alters the file, and a missing file fails
    // to open and throws.
    const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    if (opened != SQLITE_OK)
        throw std::runtime_error("cannot open the store " + path);
    return ReadRows(db.get());
}

std::string CatalogueStore::Script(const Catalogue& catalogue)
{
    std::string sql = "BEGIN TRANSACTION;\n"
                      "CREATE TABLE sysvar (id TEXT PRIMARY KEY NOT NULL, value TEXT, type TEXT NOT NULL, "
                      "commit_delay_secs INTEGER NOT NULL DEFAULT 0, category INTEGER NOT NULL DEFAULT 0);\n";
    // Only settings get rows; status items are left out, as Compare expects of a store.
    for (const auto& item : catalogue.Items())
        if (item.kind == Catalogue::Kind::Setting)
            sql += "INSERT INTO sysvar VALUES (" + Quoted(item.name) + ", " + Quoted(item.defaultText) + ", " +
                   Quoted(item.type) + ", " + std::to_string(item.commitDelay) + ", " + std::to_string(item.category) + ");\n";
    return sql + "COMMIT;\n";
}

std::vector<std::string> CatalogueStore::Compare(const Catalogue& catalogue, const Rows& rows)
{
    std::vector<std::string> differences;
    // Only catalogue items are walked, so rows whose names the catalogue lacks produce no
    // difference.
    for (const auto& item : catalogue.Items()) {
        auto row = rows.find(item.name);
        const std::string where = "line " + std::to_string(item.line) + ": " + item.name;
        if (item.kind == Catalogue::Kind::Status) {
            if (row != rows.end())
                differences.push_back(where + " is a status item, yet the store has a row of it");
            continue;
        }
        if (row == rows.end()) {
            differences.push_back(where + " is a setting without a row in the store");
            continue;
        }
        // A type mismatch skips the remaining checks, since the value would be read as the wrong
        // type.
        if (row->second.type != item.type) {
            differences.push_back(where + " is stored as " + row->second.type + ", not as " + item.type);
            continue;
        }
        // Value, commit delay and category are reported separately, so one setting can add up to
        // three lines.
        if (Comparable(item.type, row->second.value) != Comparable(item.type, item.defaultText))
            differences.push_back(where + " is stored with the value \"" + row->second.value + "\", not with the default \"" +
                                  item.defaultText + "\"");
        if (row->second.commitDelay != item.commitDelay)
            differences.push_back(where + " is stored with the commit delay " + std::to_string(row->second.commitDelay) +
                                  ", not " + std::to_string(item.commitDelay));
        if (row->second.category != item.category)
            differences.push_back(where + " is stored in category " + std::to_string(row->second.category) + ", not " +
                                  std::to_string(item.category));
    }
    return differences;
}

} // namespace coredata::test
