#include "persistence/StatementGuard.h"

namespace CoreData {
namespace Database {

StatementGuard::StatementGuard(IDatabase& database, const std::string& sql)
    : database(database), handle(database.Prepare(sql)), open(true)
{
}

StatementGuard::~StatementGuard()
{
    if (!open)
        return;
    try {
        database.Finalize(handle);
    } catch (...) {
        // Already logged by the database; a destructor must not throw.
    }
}

void StatementGuard::Finalize()
{
    if (!open)
        return;
    open = false;
    database.Finalize(handle);
}

} // namespace Database
} // namespace CoreData
