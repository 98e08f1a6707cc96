/*
 * Ties each value type to the word the bus uses for it, and lists the same types a second time for
 * macro expansion. ItemType has no general definition, so asking for the word of an unlisted type
 * does not compile. Adding a type takes an entry in both lists. The second column of
 * COREDATA_FOR_EACH_ITEM_TYPE is the same word without quotes, pasted into method names.
 */
#pragma once

#include "CoreData/ValueTypes.h"

#include <string>

namespace CoreData::DBus {

// The word that names a value type on the bus: the declare method is
// "Declare" + word + "Datum", the item interface "com.quillanverto.CoreData." +
// word + "Datum".
template <typename T>
struct ItemType;

// Defines one specialization that holds the word as a compile-time string; the macro is undefined
// again right after the list.
#define COREDATA_ITEM_TYPE(Type, TypeWord)                                                              \
    template <>                                                                                         \
    struct ItemType<Type> {                                                                             \
        static constexpr const char* Word = TypeWord;                                                   \
    };

// int is named "Int32", so its factory methods expand to DeclareInt32Datum and GetInt32Datum;
// Timestamped<unsigned short> becomes TimestampedUnsignedShort.
COREDATA_ITEM_TYPE(bool, "Bool")
COREDATA_ITEM_TYPE(ByteBlock, "ByteBlock")
COREDATA_ITEM_TYPE(DataLoggingSystemState, "DataLoggingSystemState")
COREDATA_ITEM_TYPE(double, "Double")
COREDATA_ITEM_TYPE(FileCommand, "FileCommand")
COREDATA_ITEM_TYPE(GenerateReportCommand, "GenerateReportCommand")
COREDATA_ITEM_TYPE(int, "Int32")
COREDATA_ITEM_TYPE(LinearAnalogSensorInfoList, "LinearAnalogSensorInfoList")
COREDATA_ITEM_TYPE(MaterialMap, "MaterialMap")
COREDATA_ITEM_TYPE(ProportionalOutputMap, "ProportionalOutputMap")
COREDATA_ITEM_TYPE(RegisteredDeviceList, "RegisteredDeviceList")
COREDATA_ITEM_TYPE(std::string, "String")
COREDATA_ITEM_TYPE(StringIntMap, "StringIntMap")
COREDATA_ITEM_TYPE(Timestamped<int>, "TimestampedInt32")
COREDATA_ITEM_TYPE(Timestamped<unsigned short>, "TimestampedUnsignedShort")

#undef COREDATA_ITEM_TYPE

// Calls X(type, word) for each of the fifteen value types, in the factory's order.
#define COREDATA_FOR_EACH_ITEM_TYPE(X)                                                                  \
    X(bool, Bool)                                                                                       \
    X(ByteBlock, ByteBlock)                                                                             \
    X(DataLoggingSystemState, DataLoggingSystemState)                                                   \
    X(double, Double)                                                                                   \
    X(FileCommand, FileCommand)                                                                         \
    X(GenerateReportCommand, GenerateReportCommand)                                                     \
    X(int, Int32)                                                                                       \
    X(LinearAnalogSensorInfoList, LinearAnalogSensorInfoList)                                           \
    X(MaterialMap, MaterialMap)                                                                         \
    X(ProportionalOutputMap, ProportionalOutputMap)                                                     \
    X(RegisteredDeviceList, RegisteredDeviceList)                                                       \
    X(std::string, String)                                                                              \
    X(StringIntMap, StringIntMap)                                                                       \
    X(Timestamped<int>, TimestampedInt32)                                                               \
    X(Timestamped<unsigned short>, TimestampedUnsignedShort)

// The data store's fixed names.
inline constexpr const char* StoreServiceName = "com.quillanverto.CoreData";
// Same text as StoreServiceName with each '.' turned into '/', which is also how the factory
// derives its root path at run time.
inline constexpr const char* StoreRootPath = "/com/quillanverto/CoreData";
// DBusProxy passes ItemType<T>::Word here to get its item's interface; for the word "Double" the
// result is the service name followed by ".DoubleDatum".
inline std::string ItemInterface(const char* word)
{
    return std::string("com.quillanverto.CoreData.") + word + "Datum";
}

} // namespace CoreData::DBus
