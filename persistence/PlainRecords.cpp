// The records of the persisted types with a text of their own.

#include "persistence/ConcreteDatumRecord.h"

namespace CoreData {
namespace Persistence {

#define COREDATA_PERSISTED_RECORD(Type) \
    template std::shared_ptr<DatumRecord> MakePersistedRecord<Type>(const std::string&, const std::string&, int);

COREDATA_PERSISTED_RECORD(bool)
COREDATA_PERSISTED_RECORD(int)
COREDATA_PERSISTED_RECORD(double)
COREDATA_PERSISTED_RECORD(std::string)
COREDATA_PERSISTED_RECORD(Timestamped<int>)
COREDATA_PERSISTED_RECORD(FileCommand)

#undef COREDATA_PERSISTED_RECORD

} // namespace Persistence
} // namespace CoreData
