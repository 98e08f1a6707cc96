// The value converters of the types stored as boost text archives.

#include "persistence/ArchiveSerialization.h"
#include "persistence/BoundedTextIArchive.h"
#include "persistence/ValueConverter.h"

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/utility.hpp>

#include <sstream>

namespace CoreData {
namespace Persistence {

namespace {

// Writes value into a string as a complete boost text archive, header included.
template <typename T>
std::string SaveArchive(const T& value)
{
    std::ostringstream stream;
    {
        // The archive gets its own scope so that it is destroyed, and done writing, before the
        // text is taken.
        boost::archive::text_oarchive archive(stream);
        archive << value;
    }
    return stream.str();
}

// An empty text yields a default-constructed value rather than failing on the missing archive
// header.
template <typename T>
T LoadArchive(const std::string& text)
{
    T value;
    if (text.empty())
        return value;
    std::istringstream stream(text);
    // The bounded archive throws archive_exception when a stored count exceeds what the rest of
    // the text can hold, before allocating for it.
    BoundedTextIArchive archive(stream);
    archive >> value;
    return value;
}

} // namespace

// Specializes ToText and FromText of ValueConverter for Type and instantiates the class here, so
// the archive code is compiled in this file alone.
#define COREDATA_ARCHIVE_CONVERTER(Type)                                      \
    template <>                                                               \
    std::string ValueConverter<Type>::ToText(const Type& value) const         \
    {                                                                         \
        return SaveArchive(value);                                            \
    }                                                                         \
    template <>                                                               \
    Type ValueConverter<Type>::FromText(const std::string& text) const        \
    {                                                                         \
        return LoadArchive<Type>(text);                                       \
    }                                                                         \
    template class ValueConverter<Type>;

// The six archived types; each needs boost serialization support visible in this file.
COREDATA_ARCHIVE_CONVERTER(ByteBlock)
COREDATA_ARCHIVE_CONVERTER(MaterialMap)
COREDATA_ARCHIVE_CONVERTER(StringIntMap)
COREDATA_ARCHIVE_CONVERTER(ProportionalOutputMap)
COREDATA_ARCHIVE_CONVERTER(LinearAnalogSensorInfoList)
COREDATA_ARCHIVE_CONVERTER(RegisteredDeviceList)

#undef COREDATA_ARCHIVE_CONVERTER

} // namespace Persistence
} // namespace CoreData
