/*
 * Gives each data-store value type a sample value unlike its default, built by Sample<T>::Make().
 * A local macro stamps out the specialisations and is undefined after use. A closing macro lists
 * the store's fifteen types as one comma-separated list.
 */
#pragma once

#include "CoreData/ValueTypes.h"

#include <string>

namespace coredata::test {

// A value of each value type that differs from the type's default.
template <typename T>
struct Sample;

// The value is taken as __VA_ARGS__ so that braced initialisers such as {0, {0, 1}}, whose commas
// are not inside parentheses, pass as one argument.
#define COREDATA_TEST_SAMPLE(Type, ...)                                                                       \
    template <>                                                                                               \
    struct Sample<Type> {                                                                                     \
        static Type Make() { return __VA_ARGS__; }                                                            \
    };

// unsigned char gets a sample too, though it is not among the store types listed at the end.
COREDATA_TEST_SAMPLE(bool, true)
COREDATA_TEST_SAMPLE(int, -12)
COREDATA_TEST_SAMPLE(unsigned char, 200)
COREDATA_TEST_SAMPLE(double, 2.5)
COREDATA_TEST_SAMPLE(std::string, std::string("abc\0def", 7))
COREDATA_TEST_SAMPLE(CoreData::Timestamped<int>, CoreData::Timestamped<int>{0, {0, 1}})
COREDATA_TEST_SAMPLE(CoreData::Timestamped<unsigned short>, CoreData::Timestamped<unsigned short>{65535, {3, 0}})
COREDATA_TEST_SAMPLE(CoreData::ByteBlock, CoreData::ByteBlock{0, 255, 7})
COREDATA_TEST_SAMPLE(CoreData::DataLoggingSystemState, [] {
    // The granular id 4 replaces the default -1. The lambda is called at once, so its whole body
    // passes as one expression.
    CoreData::DataLoggingSystemState state;
    state.delta_granular_id = 4;
    return state;
}())
COREDATA_TEST_SAMPLE(CoreData::FileCommand, CoreData::FileCommand{2, "/x"})
COREDATA_TEST_SAMPLE(CoreData::GenerateReportCommand, CoreData::GenerateReportCommand{1, 2, "Driver", "t", true})
COREDATA_TEST_SAMPLE(CoreData::LinearAnalogSensorInfoList,
                     CoreData::LinearAnalogSensorInfoList{{"SENSOR 1", "V", 0, 5, 0, 100, 1}})
COREDATA_TEST_SAMPLE(CoreData::MaterialMap, CoreData::MaterialMap{{"Salt", 1.5}})
COREDATA_TEST_SAMPLE(CoreData::ProportionalOutputMap, CoreData::ProportionalOutputMap{{"Auger", {10, 90}}})
COREDATA_TEST_SAMPLE(CoreData::StringIntMap, CoreData::StringIntMap{{"a", 1}, {"b", 2}})
COREDATA_TEST_SAMPLE(CoreData::RegisteredDeviceList, [] {
    CoreData::RegisteredDeviceList list;
    CoreData::RegisteredDevice device;
    device.PartNumber = 3;
    list.Add(device);
    return list;
}())

#undef COREDATA_TEST_SAMPLE

} // namespace coredata::test

// The fifteen value types of the data store.
#define COREDATA_TEST_STORE_TYPES                                                                             \
    bool, int, double, std::string, CoreData::Timestamped<int>, CoreData::Timestamped<unsigned short>,        \
        CoreData::ByteBlock, CoreData::DataLoggingSystemState, CoreData::FileCommand,                         \
        CoreData::GenerateReportCommand, CoreData::LinearAnalogSensorInfoList, CoreData::MaterialMap,         \
        CoreData::ProportionalOutputMap, CoreData::StringIntMap, CoreData::RegisteredDeviceList
