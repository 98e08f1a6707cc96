// The records of the types that are declared but never persisted.

#include "persistence/ConcreteDatumRecord.h"

namespace CoreData {
namespace Persistence {

// The value comes from the type's default constructor, so each member holds whatever that
// constructor gives it.
template <>
DataLoggingSystemState DeclareOnlyDefault<DataLoggingSystemState>()
{
    return DataLoggingSystemState();
}

template <>
GenerateReportCommand DeclareOnlyDefault<GenerateReportCommand>()
{
    // Every field is set explicitly: both codes are zero, the first text is "System", the second
    // text is empty and the flag is off.
    GenerateReportCommand command;
    command.Code1 = 0;
    command.Code2 = 0;
    command.Text1 = "System";
    command.Text2.clear();
    command.Flag = false;
    return command;
}

template <>
Timestamped<unsigned short> DeclareOnlyDefault<Timestamped<unsigned short>>()
{
    Timestamped<unsigned short> value;
    value.value = 0;
    // The stamp is zero seconds and zero nanoseconds, beside a value of zero.
    value.stamp = timespec{0, 0};
    return value;
}

// These explicit instantiations compile the factory for these three types in this file.
template std::shared_ptr<DatumRecord> MakeDeclareOnlyRecord<DataLoggingSystemState>(const std::string&);
template std::shared_ptr<DatumRecord> MakeDeclareOnlyRecord<GenerateReportCommand>(const std::string&);
template std::shared_ptr<DatumRecord> MakeDeclareOnlyRecord<Timestamped<unsigned short>>(const std::string&);

} // namespace Persistence
} // namespace CoreData
