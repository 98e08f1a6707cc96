#pragma once

#include "CoreData/ValueTypes.h"

#include <dbus-c++/types.h>
#include <string>
#include <vector>

// The values of the data store as the bus library marshals them, and the conversions
// between them and the records. Both directions are pure and never fail on content.
namespace CoreData::DBus {

using TimeStampWire = ::DBus::Struct<int, int>;
using TimestampedInt32Wire = ::DBus::Struct<int, TimeStampWire>;
using TimestampedUnsignedShortWire = ::DBus::Struct<unsigned short, TimeStampWire>;
using ByteBlockWire = std::vector<unsigned char>;
using FileCommandWire = ::DBus::Struct<int, std::string>;
using GenerateReportCommandWire = ::DBus::Struct<int, int, std::string, std::string, bool>;
using LinearAnalogSensorInfoListWire =
    std::vector<::DBus::Struct<std::string, std::string, double, double, double, double, int>>;
using MaterialMapWire = std::vector<::DBus::Struct<std::string, double>>;
using ProportionalOutputMapWire = std::vector<::DBus::Struct<std::string, unsigned int, unsigned int>>;
using StringIntMapWire = std::vector<::DBus::Struct<std::string, int>>;
using RegisteredDeviceListWire = std::vector<::DBus::Struct<int, int, int, int, int, std::string, std::vector<int>>>;
using DataLoggingSystemStateWire =
    ::DBus::Struct<std::vector<int>, std::vector<double>, std::vector<::DBus::Struct<int, int>>>;

// The plain types travel unchanged.
inline bool ToWire(const bool& value) { return value; }
inline int ToWire(const int& value) { return value; }
inline double ToWire(const double& value) { return value; }
inline std::string ToWire(const std::string& value) { return value; }
inline bool FromWire(const bool& wire) { return wire; }
inline int FromWire(const int& wire) { return wire; }
inline double FromWire(const double& wire) { return wire; }
inline std::string FromWire(const std::string& wire) { return wire; }

// Value, then the stamp's seconds and nanoseconds.
TimestampedInt32Wire ToWire(const Timestamped<int>& value);
Timestamped<int> FromWire(const TimestampedInt32Wire& wire);
TimestampedUnsignedShortWire ToWire(const Timestamped<unsigned short>& value);
Timestamped<unsigned short> FromWire(const TimestampedUnsignedShortWire& wire);

// The bytes in order.
ByteBlockWire ToWire(const ByteBlock& value);
ByteBlock FromWire(const ByteBlockWire& wire);

FileCommandWire ToWire(const FileCommand& value);
FileCommand FromWire(const FileCommandWire& wire);

GenerateReportCommandWire ToWire(const GenerateReportCommand& value);
GenerateReportCommand FromWire(const GenerateReportCommandWire& wire);

// One structure per entry in list order; entries of equal names are all kept.
LinearAnalogSensorInfoListWire ToWire(const LinearAnalogSensorInfoList& value);
LinearAnalogSensorInfoList FromWire(const LinearAnalogSensorInfoListWire& wire);

// Maps go out in ascending key order; on reading, a repeated key's last value wins.
MaterialMapWire ToWire(const MaterialMap& value);
MaterialMap FromWire(const MaterialMapWire& wire);
ProportionalOutputMapWire ToWire(const ProportionalOutputMap& value);
ProportionalOutputMap FromWire(const ProportionalOutputMapWire& wire);
StringIntMapWire ToWire(const StringIntMap& value);
StringIntMap FromWire(const StringIntMapWire& wire);

// One structure per record in list order; the unsigned fields travel as the same 32 bits.
RegisteredDeviceListWire ToWire(const RegisteredDeviceList& value);
RegisteredDeviceList FromWire(const RegisteredDeviceListWire& wire);

// Six ints, twenty-six doubles and forty-six time pairs. Reading takes the arrays from
// their ends: missing leading entries read as 0, surplus leading entries are ignored.
DataLoggingSystemStateWire ToWire(const DataLoggingSystemState& value);
DataLoggingSystemState FromWire(const DataLoggingSystemStateWire& wire);

} // namespace CoreData::DBus
