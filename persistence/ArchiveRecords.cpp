// The records of the persisted types stored as text archives.

#include "persistence/ConcreteDatumRecord.h"

namespace CoreData {
namespace Persistence {

#define COREDATA_PERSISTED_RECORD(Type) \
    template std::shared_ptr<DatumRecord> MakePersistedRecord<Type>(const std::string&, const std::string&, int);

COREDATA_PERSISTED_RECORD(ByteBlock)
COREDATA_PERSISTED_RECORD(MaterialMap)
COREDATA_PERSISTED_RECORD(StringIntMap)
COREDATA_PERSISTED_RECORD(ProportionalOutputMap)
COREDATA_PERSISTED_RECORD(LinearAnalogSensorInfoList)
COREDATA_PERSISTED_RECORD(RegisteredDeviceList)

#undef COREDATA_PERSISTED_RECORD

} // namespace Persistence
} // namespace CoreData
