/*
 * Defines the C++ type that each of the fifteen values takes on the bus. For each type it also
 * gives the word used in method and interface names and the D-Bus signature. The signature must
 * match what the bus library writes for that type; for example, a Struct of int32_t and TimeTaken
 * is written as "(i(ii))". WireType is specialised only for these types, and its primary template
 * is never defined. So declaring a method for any other type fails to compile. AppendValue writes
 * one value into a message.
 */
#pragma once

#include <dbus-c++/dbus.h>

#include <cstdint>
#include <string>
#include <vector>

namespace CoreData::DBus {

// The fifteen item values as they travel on the bus. The server keeps them in
// this form and never looks inside them.
namespace Wire {

using TimeTaken = ::DBus::Struct<int32_t, int32_t>;  // seconds, nanoseconds

using Bool = bool;
using Int32 = int32_t;
using Double = double;
using String = std::string;
using TimestampedInt32 = ::DBus::Struct<int32_t, TimeTaken>;
using TimestampedUnsignedShort = ::DBus::Struct<uint16_t, TimeTaken>;
using FileCommand = ::DBus::Struct<int32_t, std::string>;
using DataLoggingSystemState = ::DBus::Struct<std::vector<int32_t>, std::vector<double>, std::vector<TimeTaken>>;
using RegisteredDeviceList =
    std::vector<::DBus::Struct<int32_t, int32_t, int32_t, int32_t, int32_t, std::string, std::vector<int32_t>>>;
using GenerateReportCommand = ::DBus::Struct<int32_t, int32_t, std::string, std::string, bool>;
using LinearAnalogSensorInfoList =
    std::vector<::DBus::Struct<std::string, std::string, double, double, double, double, int32_t>>;
using MaterialMap = std::vector<::DBus::Struct<std::string, double>>;
using ProportionalOutputMap = std::vector<::DBus::Struct<std::string, uint32_t, uint32_t>>;
using StringIntMap = std::vector<::DBus::Struct<std::string, int32_t>>;
using ByteBlock = std::vector<uint8_t>;

} // namespace Wire

// The type word (as in "DeclareInt32Datum" and "Int32Datum") and the D-Bus
// signature of each wire value.
template <typename T> struct WireType;

// clang-format off
template <> struct WireType<Wire::Bool>                       { static constexpr const char* word = "Bool";                       static constexpr const char* signature = "b"; };
// A signed 32-bit integer.
template <> struct WireType<Wire::Int32>                      { static constexpr const char* word = "Int32";                      static constexpr const char* signature = "i"; };
template <> struct WireType<Wire::Double>                     { static constexpr const char* word = "Double";                     static constexpr const char* signature = "d"; };
template <> struct WireType<Wire::String>                     { static constexpr const char* word = "String";                     static constexpr const char* signature = "s"; };
// A struct holding an int and a TimeTaken, which is itself a struct of two ints.
template <> struct WireType<Wire::TimestampedInt32>           { static constexpr const char* word = "TimestampedInt32";           static constexpr const char* signature = "(i(ii))"; };
// "q" is an unsigned 16-bit integer; the TimeTaken struct follows it.
template <> struct WireType<Wire::TimestampedUnsignedShort>   { static constexpr const char* word = "TimestampedUnsignedShort";   static constexpr const char* signature = "(q(ii))"; };
template <> struct WireType<Wire::FileCommand>                { static constexpr const char* word = "FileCommand";                static constexpr const char* signature = "(is)"; };
// One struct holding three arrays: of ints, of doubles and of TimeTaken structs.
template <> struct WireType<Wire::DataLoggingSystemState>     { static constexpr const char* word = "DataLoggingSystemState";     static constexpr const char* signature = "(aiada(ii))"; };
// An array of structs, each holding five ints, a string and an array of ints.
template <> struct WireType<Wire::RegisteredDeviceList>       { static constexpr const char* word = "RegisteredDeviceList";       static constexpr const char* signature = "a(iiiiisai)"; };
// Two ints, two strings and a boolean, in that order.
template <> struct WireType<Wire::GenerateReportCommand>      { static constexpr const char* word = "GenerateReportCommand";      static constexpr const char* signature = "(iissb)"; };
// An array of structs, each holding two strings, four doubles and an int.
template <> struct WireType<Wire::LinearAnalogSensorInfoList> { static constexpr const char* word = "LinearAnalogSensorInfoList"; static constexpr const char* signature = "a(ssddddi)"; };
template <> struct WireType<Wire::MaterialMap>                { static constexpr const char* word = "MaterialMap";                static constexpr const char* signature = "a(sd)"; };
// "u" is an unsigned 32-bit integer, as in uint32_t.
template <> struct WireType<Wire::ProportionalOutputMap>      { static constexpr const char* word = "ProportionalOutputMap";      static constexpr const char* signature = "a(suu)"; };
template <> struct WireType<Wire::StringIntMap>               { static constexpr const char* word = "StringIntMap";               static constexpr const char* signature = "a(si)"; };
// An array of bytes.
template <> struct WireType<Wire::ByteBlock>                  { static constexpr const char* word = "ByteBlock";                  static constexpr const char* signature = "ay"; };
// clang-format on

// Appends a value with the bus library's writer, except for the byte block,
// whose library writer takes the address of the first byte even when there is none.
template <typename T> void AppendValue(::DBus::MessageIter& writer, const T& value)
{
    // Every type except the byte block uses the library's own writer.
    writer << value;
}

// This non-template overload is an exact match, so a ByteBlock argument selects it over the
// template.
inline void AppendValue(::DBus::MessageIter& writer, const Wire::ByteBlock& value)
{
    ::DBus::MessageIter bytes = writer.new_array("y");
    // An empty block still writes a well-formed array of zero length.
    if (!value.empty())
        bytes.append_array('y', value.data(), value.size());
    // The array opened above must be closed before anything else is written to the writer.
    writer.close_container(bytes);
}

} // namespace CoreData::DBus
