/*
 * Converts the data store's records to and from the structures the bus library marshals, copying
 * fields in a fixed order into positions _1, _2 and onward; each FromWire reads the positions its
 * ToWire writes. Timestamps travel as two ints, seconds then nanoseconds. DataLoggingSystemState
 * is flattened into three arrays, one of ints, one of doubles and one of time pairs, by walking
 * the layout tables Ids, UnloadTimes and Totals, and it is read back by taking each array from its
 * end.
 */
#include "CoreData/DBus/Wire.h"

#include "CoreData/DataLoggingSystemStateLayout.h"

#include <ctime>
#include <iterator>

namespace CoreData::DBus {

namespace {

// Seconds and nanoseconds each become an int, the width the wire type carries; a stamp whose
// fields fit comes back unchanged through StampFromWire.
TimeStampWire StampToWire(const timespec& stamp)
{
    TimeStampWire wire;
    wire._1 = static_cast<int>(stamp.tv_sec);
    wire._2 = static_cast<int>(stamp.tv_nsec);
    return wire;
}

timespec StampFromWire(const TimeStampWire& wire)
{
    timespec stamp{};
    stamp.tv_sec = wire._1;
    stamp.tv_nsec = wire._2;
    return stamp;
}

// The wire type comes first because the caller must name it, which leaves the value type to
// deduction; TimestampedFromWire names T first for the same reason.
template <typename Wire, typename T>
Wire TimestampedToWire(const Timestamped<T>& value)
{
    Wire wire;
    wire._1 = value.value;
    wire._2 = StampToWire(value.stamp);
    return wire;
}

template <typename T, typename Wire>
Timestamped<T> TimestampedFromWire(const Wire& wire)
{
    Timestamped<T> value;
    value.value = wire._1;
    value.stamp = StampFromWire(wire._2);
    return value;
}

// Maps whose values are a single wire member.
template <typename Wire, typename Map>
Wire PlainMapToWire(const Map& map)
{
    Wire wire;
    wire.reserve(map.size());
    for (const auto& [key, value] : map) {
        typename Wire::value_type entry;
        entry._1 = key;
        entry._2 = value;
        wire.push_back(entry);
    }
    return wire;
}

template <typename Map, typename Wire>
Map PlainMapFromWire(const Wire& wire)
{
    // Assigning through operator[] default-constructs the value for a key the first time that key
    // is seen, then sets it.
    Map map;
    for (const auto& entry : wire)
        map[entry._1] = entry._2;
    return map;
}

} // namespace

TimestampedInt32Wire ToWire(const Timestamped<int>& value)
{
    return TimestampedToWire<TimestampedInt32Wire>(value);
}

Timestamped<int> FromWire(const TimestampedInt32Wire& wire)
{
    return TimestampedFromWire<int>(wire);
}

TimestampedUnsignedShortWire ToWire(const Timestamped<unsigned short>& value)
{
    return TimestampedToWire<TimestampedUnsignedShortWire>(value);
}

Timestamped<unsigned short> FromWire(const TimestampedUnsignedShortWire& wire)
{
    return TimestampedFromWire<unsigned short>(wire);
}

ByteBlockWire ToWire(const ByteBlock& value)
{
    return value;
}

ByteBlock FromWire(const ByteBlockWire& wire)
{
    return wire;
}

FileCommandWire ToWire(const FileCommand& value)
{
    FileCommandWire wire;
    wire._1 = value.TransferType;
    wire._2 = value.Filename;
    return wire;
}

FileCommand FromWire(const FileCommandWire& wire)
{
    FileCommand value;
    value.TransferType = wire._1;
    value.Filename = wire._2;
    return value;
}

// Positions 1 to 5 hold Code1, Code2, Text1, Text2 and Flag in that order, matching the wire
// struct's int, int, string, string, bool.
GenerateReportCommandWire ToWire(const GenerateReportCommand& value)
{
    GenerateReportCommandWire wire;
    wire._1 = value.Code1;
    wire._2 = value.Code2;
    wire._3 = value.Text1;
    wire._4 = value.Text2;
    wire._5 = value.Flag;
    return wire;
}

GenerateReportCommand FromWire(const GenerateReportCommandWire& wire)
{
    GenerateReportCommand value;
    value.Code1 = wire._1;
    value.Code2 = wire._2;
    value.Text1 = wire._3;
    value.Text2 = wire._4;
    value.Flag = wire._5;
    return value;
}

LinearAnalogSensorInfoListWire ToWire(const LinearAnalogSensorInfoList& value)
{
    LinearAnalogSensorInfoListWire wire;
    wire.reserve(value.size());
    // Each sensor becomes one seven-field structure: name, units, the input range, the output
    // range, then Parameter.
    for (const auto& info : value) {
        LinearAnalogSensorInfoListWire::value_type entry;
        entry._1 = info.Name;
        entry._2 = info.Units;
        entry._3 = info.InputMin;
        entry._4 = info.InputMax;
        entry._5 = info.OutputMin;
        entry._6 = info.OutputMax;
        entry._7 = info.Parameter;
        wire.push_back(entry);
    }
    return wire;
}

LinearAnalogSensorInfoList FromWire(const LinearAnalogSensorInfoListWire& wire)
{
    LinearAnalogSensorInfoList value;
    for (const auto& entry : wire) {
        LinearAnalogSensorInfo info;
        info.Name = entry._1;
        info.Units = entry._2;
        info.InputMin = entry._3;
        info.InputMax = entry._4;
        info.OutputMin = entry._5;
        info.OutputMax = entry._6;
        info.Parameter = entry._7;
        value.push_back(info);
    }
    return value;
}

MaterialMapWire ToWire(const MaterialMap& value)
{
    return PlainMapToWire<MaterialMapWire>(value);
}

MaterialMap FromWire(const MaterialMapWire& wire)
{
    return PlainMapFromWire<MaterialMap>(wire);
}

StringIntMapWire ToWire(const StringIntMap& value)
{
    return PlainMapToWire<StringIntMapWire>(value);
}

StringIntMap FromWire(const StringIntMapWire& wire)
{
    return PlainMapFromWire<StringIntMap>(wire);
}

ProportionalOutputMapWire ToWire(const ProportionalOutputMap& value)
{
    ProportionalOutputMapWire wire;
    wire.reserve(value.size());
    for (const auto& [name, info] : value) {
        ProportionalOutputMapWire::value_type entry;
        entry._1 = name;
        entry._2 = info.Minimum;
        entry._3 = info.Maximum;
        wire.push_back(entry);
    }
    return wire;
}

ProportionalOutputMap FromWire(const ProportionalOutputMapWire& wire)
{
    ProportionalOutputMap value;
    for (const auto& entry : wire) {
        // operator[] returns the entry for the name and creates it on first sight; a repeated name
        // overwrites both Minimum and Maximum of that same entry, so the last one wins whole.
        ProportionalOutputInfo& info = value[entry._1];
        info.Minimum = entry._2;
        info.Maximum = entry._3;
    }
    return value;
}

RegisteredDeviceListWire ToWire(const RegisteredDeviceList& value)
{
    RegisteredDeviceListWire wire;
    wire.reserve(value.size());
    for (const auto& device : value) {
        RegisteredDeviceListWire::value_type entry;
        // Each unsigned field goes through static_cast<int>; with 32-bit int, a part number of
        // 4294967295 travels as -1, and FromWire's cast back to unsigned restores 4294967295.
        entry._1 = static_cast<int>(device.PartNumber);
        entry._2 = static_cast<int>(device.SerialNumber);
        entry._3 = static_cast<int>(device.ModuleNumber);
        entry._4 = static_cast<int>(device.NodeID);
        entry._5 = device.Status;
        entry._6 = device.Name;
        entry._7 = device.Parameters;
        wire.push_back(entry);
    }
    return wire;
}

RegisteredDeviceList FromWire(const RegisteredDeviceListWire& wire)
{
    RegisteredDeviceList value;
    for (const auto& entry : wire) {
        RegisteredDevice device;
        device.PartNumber = static_cast<unsigned int>(entry._1);
        device.SerialNumber = static_cast<unsigned int>(entry._2);
        device.ModuleNumber = static_cast<unsigned int>(entry._3);
        device.NodeID = static_cast<unsigned int>(entry._4);
        device.Status = entry._5;
        device.Name = entry._6;
        device.Parameters = entry._7;
        value.push_back(device);
    }
    return value;
}

namespace {

using namespace CoreData::DataLoggingSystemStateLayout;

// Every time span shares the third array, so the order of the AppendTime calls in ToWire fixes
// each span's position.
void AppendTime(DataLoggingSystemStateWire& wire, const timespec& time)
{
    wire._3.push_back(StampToWire(time));
}

// Reads the three arrays from their ends; an exhausted array yields zeros.
class TailReader {
public:
    // Each cursor starts at its array's size and is decremented before indexing, so the first Take
    // of each kind returns the last element.
    explicit TailReader(const DataLoggingSystemStateWire& wire)
        : wire_(wire), ints_(wire._1.size()), doubles_(wire._2.size()), times_(wire._3.size())
    {
    }

    // Once a cursor reaches zero, every further Take returns 0 and the cursor stays there; an int
    // array of four entries read six times yields those four from the back, then 0 and 0.
    int TakeInt() { return ints_ > 0 ? wire_._1[--ints_] : 0; }
    double TakeDouble() { return doubles_ > 0 ? wire_._2[--doubles_] : 0.0; }
    timespec TakeTime() { return times_ > 0 ? StampFromWire(wire_._3[--times_]) : timespec{0, 0}; }

private:
    const DataLoggingSystemStateWire& wire_;
    size_t ints_;
    size_t doubles_;
    size_t times_;
};

} // namespace

// Ints hold delta_clear_flags, then each Ids member. Doubles hold delta_system_distance_km, then
// the doubles of each Totals slot. Times hold delta_system_time_ts, each UnloadTimes member, then
// the times of each slot.
DataLoggingSystemStateWire ToWire(const DataLoggingSystemState& value)
{
    DataLoggingSystemStateWire wire;
    wire._1.push_back(value.delta_clear_flags);
    for (const auto& id : Ids)
        wire._1.push_back(value.*id.member);

    wire._2.push_back(value.delta_system_distance_km);
    AppendTime(wire, value.delta_system_time_ts);
    for (const auto& unload : UnloadTimes)
        AppendTime(wire, value.*unload.member);

    for (const auto& slot : Totals) {
        // A feedback slot adds two doubles and one time; a modes slot adds one double and three
        // times.
        if (slot.feedback) {
            const DataLoggingFeedbackTotals& totals = value.*slot.feedback;
            wire._2.push_back(totals.feedback_quantity);
            wire._2.push_back(totals.spare);
            AppendTime(wire, totals.blast_time_ts);
        } else {
            const DataLoggingModeTotals& totals = value.*slot.modes;
            wire._2.push_back(totals.speed_quantity);
            AppendTime(wire, totals.closed_loop_time_ts);
            AppendTime(wire, totals.open_loop_time_ts);
            AppendTime(wire, totals.manual_time_ts);
        }
    }
    return wire;
}

// Each array is read in exactly the reverse of its writing order. The interleaving between arrays
// does not matter, because each array has its own cursor. Every field therefore sits at a fixed
// distance from its array's end: extra entries at the front are ignored, and missing ones read as
// 0.
DataLoggingSystemState FromWire(const DataLoggingSystemStateWire& wire)
{
    DataLoggingSystemState value;
    TailReader reader(wire);

    for (auto slot = std::rbegin(Totals); slot != std::rend(Totals); ++slot) {
        if (slot->feedback) {
            DataLoggingFeedbackTotals& totals = value.*slot->feedback;
            totals.blast_time_ts = reader.TakeTime();
            // spare comes off before feedback_quantity, the reverse of the order in which they
            // were pushed.
            totals.spare = reader.TakeDouble();
            totals.feedback_quantity = reader.TakeDouble();
        } else {
            DataLoggingModeTotals& totals = value.*slot->modes;
            // The three mode spans come off in reverse order: manual, then open loop, then closed
            // loop.
            totals.manual_time_ts = reader.TakeTime();
            totals.open_loop_time_ts = reader.TakeTime();
            totals.closed_loop_time_ts = reader.TakeTime();
            totals.speed_quantity = reader.TakeDouble();
        }
    }
    for (auto id = std::rbegin(Ids); id != std::rend(Ids); ++id)
        value.*id->member = reader.TakeInt();
    for (auto unload = std::rbegin(UnloadTimes); unload != std::rend(UnloadTimes); ++unload)
        value.*unload->member = reader.TakeTime();
    // delta_system_distance_km and delta_clear_flags were pushed first into their arrays, so they
    // are taken last.
    value.delta_system_distance_km = reader.TakeDouble();
    value.delta_system_time_ts = reader.TakeTime();
    value.delta_clear_flags = reader.TakeInt();
    return value;
}

} // namespace CoreData::DBus
