#pragma once

#include "persistence/IValueConverter.h"

#include "CoreData/ValueTypes.h"

#include <string>

namespace CoreData {
namespace Persistence {

// The stored text of each persisted value type. Numbers and flags are written
// and read as boost::lexical_cast does under the classic locale; a time-stamped
// number keeps only its value, a file command only its file name; containers
// and records are boost text archives, and an empty text reads as the empty
// value. Converters keep no state.
template <typename T>
class ValueConverter final : public IValueConverter<T> {
public:
    std::string ToText(const T& value) const override;
    T FromText(const std::string& text) const override;
};

#define COREDATA_PERSISTENCE_CONVERTER(Type)                              \
    template <>                                                           \
    std::string ValueConverter<Type>::ToText(const Type& value) const;    \
    template <>                                                           \
    Type ValueConverter<Type>::FromText(const std::string& text) const;   \
    extern template class ValueConverter<Type>;

COREDATA_PERSISTENCE_CONVERTER(bool)
COREDATA_PERSISTENCE_CONVERTER(int)
COREDATA_PERSISTENCE_CONVERTER(double)
COREDATA_PERSISTENCE_CONVERTER(std::string)
COREDATA_PERSISTENCE_CONVERTER(Timestamped<int>)
COREDATA_PERSISTENCE_CONVERTER(FileCommand)
COREDATA_PERSISTENCE_CONVERTER(ByteBlock)
COREDATA_PERSISTENCE_CONVERTER(MaterialMap)
COREDATA_PERSISTENCE_CONVERTER(StringIntMap)
COREDATA_PERSISTENCE_CONVERTER(ProportionalOutputMap)
COREDATA_PERSISTENCE_CONVERTER(LinearAnalogSensorInfoList)
COREDATA_PERSISTENCE_CONVERTER(RegisteredDeviceList)

#undef COREDATA_PERSISTENCE_CONVERTER

} // namespace Persistence
} // namespace CoreData
