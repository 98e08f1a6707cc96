#pragma once

#include "persistence/ExternalItemCatalogue.h"

#include <map>
#include <string>
#include <vector>

namespace coredata::test {

// The persistence daemon's store as the item catalogue sees it: the rows of a
// `sysvar` table, a store made from the catalogue alone, and the comparison of
// the two.
class CatalogueStore {
public:
    struct Row {
        std::string value;
        std::string type;
        int commitDelay = 0;
        int category = 0;
    };
    using Rows = std::map<std::string, Row>;

    // Runs an SQL script (such as persistence/demo-store.sql) on an empty
    // database in memory and returns the rows of its `sysvar` table.
    static Rows RowsOfScript(const std::string& sql);
    // The rows of the `sysvar` table of the store file at `path`, as they lie there.
    static Rows RowsOfStore(const std::string& path);

    // An SQL script that makes the table `sysvar` with one row per setting of the
    // catalogue, holding its default.
    static std::string Script(const CoreData::Persistence::ExternalItemCatalogue& catalogue);

    // Writes the store file at `path` from Script(catalogue) followed by `extraSql`;
    // throws std::runtime_error naming the fault.
    static void WriteStore(const std::string& path, const CoreData::Persistence::ExternalItemCatalogue& catalogue,
                           const std::string& extraSql = "");

    // One line per difference: a setting without its row, or whose row has
    // another type, value, commit delay or category; a row named like a status
    // item. Values are compared as values of their type.
    static std::vector<std::string> Compare(const CoreData::Persistence::ExternalItemCatalogue& catalogue, const Rows& rows);
};

} // namespace coredata::test
