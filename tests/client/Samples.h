/*
 * Gives ready-made values of each data-store type so that round-trip tests share one set of
 * samples. Each PascalCase function returns a Pair whose first and second values differ. The
 * secondWire text is what RawBusClient should show once second is written. ForEach passes each
 * Pair with its type word to one generic callable, which then sees a different Pair<T> on each
 * call.
 */
#pragma once

#include "CoreData/ValueTypes.h"

#include <climits>
#include <string>

// Values of every type of the data store for round trips between processes: each
// type is declared with `first` and then written with `second`. `secondWire` is
// how the server must hold `second`, in the text form of RawBusClient (empty where
// the test does not look).
namespace coredata::test::samples {

template <typename T>
struct Pair {
    T first;
    T second;
    const char* secondWire;
};

// Each field holds a different value, so a mix-up of fields would change the wire text.
inline CoreData::RegisteredDevice Device()
{
    CoreData::RegisteredDevice device;
    // 4294967295 is the largest 32-bit unsigned value, and the RegisteredDeviceList wire text
    // shows it as -1.
    device.PartNumber = 4294967295u; // travels as the same 32 bits
    device.SerialNumber = 2;
    device.ModuleNumber = 3;
    device.NodeID = 4;
    device.Status = 5;
    device.Name = "n";
    device.Parameters = {1, -2};
    return device;
}

inline CoreData::DataLoggingSystemState LoggingState()
{
    CoreData::DataLoggingSystemState state;
    state.delta_clear_flags = 2;
    state.delta_system_time_ts = {-3, 4};
    state.delta_system_distance_km = 12.5;
    state.delta_granular_id = 7;
    return state;
}

inline CoreData::RegisteredDeviceList Devices()
{
    CoreData::RegisteredDeviceList list;
    list.push_back(Device());
    return list;
}

// Writing false over the declared true is a real change.
inline Pair<bool> Bool() { return {true, false, "false"}; }
// An empty block is shown as "[]".
inline Pair<CoreData::ByteBlock> ByteBlock() { return {{0, 255, 7}, {}, "[]"}; }
inline Pair<CoreData::DataLoggingSystemState> DataLoggingSystemState() { return {LoggingState(), {}, ""}; }
inline Pair<double> Double() { return {-1.5, 2.5, "2.5"}; }
inline Pair<CoreData::FileCommand> FileCommand() { return {{2, "a.csv"}, {-3, ""}, "(-3, \"\")"}; }
inline Pair<CoreData::GenerateReportCommand> GenerateReportCommand()
{
    return {{1, 2, "System", "x", true}, {-1, -2, "", "\xc3\xbc", false}, "(-1, -2, \"\", \"\xc3\xbc\", false)"};
}
// INT_MIN is the lowest int, shown as -2147483648.
inline Pair<int> Int32() { return {7, INT_MIN, "-2147483648"}; }
inline Pair<CoreData::LinearAnalogSensorInfoList> LinearAnalogSensorInfoList()
{
    // Both list entries are the same, so the wire text holds the same tuple twice.
    CoreData::LinearAnalogSensorInfo a{"a", "V", 1, 2, 3, 4, -1};
    return {{}, {a, a}, "[(\"a\", \"V\", 1, 2, 3, 4, -1), (\"a\", \"V\", 1, 2, 3, 4, -1)]"};
}
inline Pair<CoreData::MaterialMap> MaterialMap() { return {{{"salt", 1.5}}, {}, "[]"}; }
inline Pair<CoreData::ProportionalOutputMap> ProportionalOutputMap()
{
    // The wire text lists "a" before "b" although the literal gives "b" first, so the server holds
    // the entries in key order; the 4294967295 here stays unsigned on the wire.
    return {{}, {{"b", {1, 4294967295u}}, {"a", {0, 2}}}, "[(\"a\", 0, 2), (\"b\", 1, 4294967295)]"};
}
inline Pair<CoreData::RegisteredDeviceList> RegisteredDeviceList()
{
    return {{}, Devices(), "[(-1, 2, 3, 4, 5, \"n\", [1, -2])]"};
}
inline Pair<std::string> String() { return {"hello", "", "\"\""}; }
// As with ProportionalOutputMap, the wire text puts "j" before "k".
inline Pair<CoreData::StringIntMap> StringIntMap() { return {{}, {{"k", -1}, {"j", INT_MAX}}, "[(\"j\", 2147483647), (\"k\", -1)]"}; }
// Both the value and its two timestamp parts turn negative, so a sign lost in any of them shows.
inline Pair<CoreData::Timestamped<int>> TimestampedInt32() { return {{1, {2, 3}}, {-7, {-2, -3}}, "(-7, (-2, -3))"}; }
inline Pair<CoreData::Timestamped<unsigned short>> TimestampedUnsignedShort()
{
    // 65535 is the largest unsigned short, so a narrower or signed field would change the wire
    // text.
    return {{1, {1, 1}}, {65535, {-4, 123}}, "(65535, (-4, 123))"};
}

// Calls f(word, pair) for each of the fifteen types.
template <typename F>
void ForEach(F&& f)
{
    f("Bool", Bool());
    f("ByteBlock", ByteBlock());
    f("DataLoggingSystemState", DataLoggingSystemState());
    f("Double", Double());
    f("FileCommand", FileCommand());
    f("GenerateReportCommand", GenerateReportCommand());
    f("Int32", Int32());
    f("LinearAnalogSensorInfoList", LinearAnalogSensorInfoList());
    f("MaterialMap", MaterialMap());
    f("ProportionalOutputMap", ProportionalOutputMap());
    f("RegisteredDeviceList", RegisteredDeviceList());
    f("String", String());
    f("StringIntMap", StringIntMap());
    f("TimestampedInt32", TimestampedInt32());
    f("TimestampedUnsignedShort", TimestampedUnsignedShort());
}

} // namespace coredata::test::samples
