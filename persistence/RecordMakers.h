#pragma once

#include "persistence/DatumRecord.h"

#include "CoreData/ValueTypes.h"

#include <memory>
#include <string>

namespace CoreData {
namespace Persistence {

// The record of a persisted row of value type T (bool, int, double,
// std::string, Timestamped<int>, FileCommand and the six archive types).
template <typename T>
std::shared_ptr<DatumRecord> MakePersistedRecord(const std::string& id, const std::string& text, int commitDelay);

// The record of a declare-only row of value type T (DataLoggingSystemState,
// GenerateReportCommand, Timestamped<unsigned short>).
template <typename T>
std::shared_ptr<DatumRecord> MakeDeclareOnlyRecord(const std::string& id);

} // namespace Persistence
} // namespace CoreData
