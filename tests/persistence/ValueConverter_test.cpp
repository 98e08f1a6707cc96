/*
 * Checks how ValueConverter<T> turns values into stored text and back for plain numbers, strings,
 * stamped values, file commands and archived containers. Plain types follow lexical-cast rules, so
 * malformed text throws boost::bad_lexical_cast, which ExpectRefused looks for. Archive types go
 * through a Boost text archive, and ExpectArchiveCases compares their exact text after a fixed
 * header. Each test builds its own converter, so no state carries over between cases.
 */
#include "persistence/ValueConverter.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/lexical_cast.hpp>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace CoreData;
using CoreData::Persistence::ValueConverter;

// The message Boost gives for a failed lexical cast. Checking the text as well as the type ties
// each refusal to this particular failure.
const std::string BadCast = "bad lexical cast: source type value could not be interpreted as target";

// Runs FromText on each text and expects the lexical-cast failure.
template <typename T>
void ExpectRefused(std::initializer_list<const char*> texts)
{
    ValueConverter<T> converter;
    for (const char* text : texts) {
        // Any exception other than bad_lexical_cast escapes the loop and fails the whole test. A
        // text that parses is reported by name, and the loop goes on with the next text.
        try {
            converter.FromText(text);
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const boost::bad_lexical_cast& e) {
            EXPECT_EQ(e.what(), BadCast) << text;
        }
    }
}

TEST(ValueConverterBool, Texts)
{
    ValueConverter<bool> converter;
    // true and false are written as bare digits, not as words.
    EXPECT_EQ(converter.ToText(true), "1");
    EXPECT_EQ(converter.ToText(false), "0");

    // Readable texts may carry an optional sign and any number of leading zeros, as long as the
    // number is 0 or 1. So "+001" reads as true and "-00" reads as false.
    struct Case {
        const char* text;
        bool value;
    } cases[] = {
        {"1", true},   {"+1", true}, {"01", true}, {"0001", true}, {"+001", true},
        {"0", false},  {"-0", false}, {"00", false}, {"+0", false},  {"-00", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(converter.FromText(c.text), c.value) << c.text;
    // A minus sign is only accepted with zero: "-1" and "-01" are refused while "-0" reads as
    // false. Words, other digits, whitespace on either side, empty text and a lone sign are
    // refused too.
    ExpectRefused<bool>({"-1", "true", "2", "10", " 1", "1 ", "", "+", "-01"});
}

TEST(ValueConverterInt, Texts)
{
    ValueConverter<int> converter;
    // These values must survive both directions, including both ends of int's range.
    struct Written {
        int value;
        const char* text;
    } written[] = {{INT_MIN, "-2147483648"}, {INT_MAX, "2147483647"}, {0, "0"}, {-7, "-7"}, {1000000, "1000000"}};
    for (const auto& c : written) {
        EXPECT_EQ(converter.ToText(c.value), c.text);
        EXPECT_EQ(converter.FromText(c.text), c.value) << c.text;
    }

    // These texts read correctly but are not what ToText writes: a plus sign, leading zeros or
    // minus zero. For example, "-007" gives -7.
    struct Read {
        const char* text;
        int value;
    } read[] = {{"+7", 7}, {"007", 7}, {"-0", 0}, {"-007", -7}};
    for (const auto& c : read)
        EXPECT_EQ(converter.FromText(c.text), c.value) << c.text;
    // One past either end of the range (2147483648 and -2147483649) is refused rather than
    // wrapped. Decimals, hex, exponents, digit grouping, surrounding spaces and a bare sign are
    // refused as well.
    ExpectRefused<int>({"2147483648", "-2147483649", "1.0", "0x10", " 5", "5 ", "+", "-", "", "1,000", "1e3"});
}

TEST(ValueConverterDouble, WrittenTexts)
{
    ValueConverter<double> converter;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Values are written with up to 17 significant digits and trailing zeros dropped, so 0.1
    // becomes "0.10000000000000001" while 2.5 stays "2.5". 1e21 switches to exponent form, and the
    // signs of zero and NaN are kept.
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.1, "0.10000000000000001"}, {1.0 / 3.0, "0.33333333333333331"}, {2.5, "2.5"}, {100, "100"},
        {1e21, "1e+21"}, {-0.0, "-0"}, {nan, "nan"}, {-nan, "-nan"}, {inf, "inf"}, {-inf, "-inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(converter.ToText(c.value), c.text);
}

TEST(ValueConverterDouble, ReadTexts)
{
    ValueConverter<double> converter;
    const double inf = std::numeric_limits<double>::infinity();
    // Reading accepts NaN and infinity in any letter case, "Infinity" spelled out, NaN with a
    // parenthesised payload, a leading "+" or ".", and an exponent marked with either case of e.
    struct Case {
        const char* text;
        double value; // NaN: the result must be a NaN
        bool negative;
    } cases[] = {
        {"NaN", NAN, false},     {"-nan(1)", NAN, true},  {"nan(abc)", NAN, false}, {"INF", inf, false},
        {"Infinity", inf, false}, {"-infinity", -inf, true}, {"1e5", 1e5, false},  {"+.5", 0.5, false},
        {"1.50", 1.5, false},    {"0.10000000000000001", 0.1, false}, {"-2.5E-3", -0.0025, true},
    };
    for (const auto& c : cases) {
        double value = converter.FromText(c.text);
        // NaN never equals itself, so NaN rows only check isnan. signbit is then checked for every
        // row, which is how "-nan(1)" must come back with its sign set.
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(value)) << c.text;
        else
            EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(std::signbit(value), c.negative) << c.text;
    }
    // Incomplete forms are refused: a bare "e" or "e+", a trailing sign, "infin" and an unclosed
    // "nan(". Spaces, empty text and a decimal comma are refused too.
    ExpectRefused<double>({"1e", "5-", "1e+", "infin", "nan(", " 1", "1 ", "", "abc", "1,5"});
}

TEST(ValueConverterString, PassesTextThrough)
{
    ValueConverter<std::string> converter;
    // Strings pass through unchanged both ways, including empty text, embedded newlines and the
    // surrounding spaces that the numeric converters refuse.
    for (const std::string text : {"", "two words", "line\nbreak", "  padded  "}) {
        EXPECT_EQ(converter.ToText(text), text);
        EXPECT_EQ(converter.FromText(text), text);
    }
}

TEST(ValueConverterTimestamp, KeepsOnlyTheValue)
{
    ValueConverter<Timestamped<int>> converter;
    Timestamped<int> sample;
    sample.value = 12;
    // Only the value is written, so a stamp of 1234 s and 5678 ns leaves no trace in "12".
    sample.stamp = timespec{1234, 5678};
    EXPECT_EQ(converter.ToText(sample), "12");
    sample.value = -3;
    EXPECT_EQ(converter.ToText(sample), "-3");

    // Reading gives a zero stamp. The value follows int rules, so "1.5" and a trailing space are
    // refused.
    Timestamped<int> read = converter.FromText("12");
    EXPECT_EQ(read.value, 12);
    EXPECT_EQ(read.stamp.tv_sec, 0);
    EXPECT_EQ(read.stamp.tv_nsec, 0);
    ExpectRefused<Timestamped<int>>({"1.5", "", "12 "});
}

TEST(ValueConverterFileCommand, KeepsOnlyTheFileName)
{
    ValueConverter<FileCommand> converter;
    struct Case {
        int transferType;
        const char* filename;
    } cases[] = {{6, "/media/usb/export db.config"}, {2, ""}, {1, "x"}};
    // Only the file name is stored. Commands with transfer types 6, 2 and 1 are each written as
    // their name alone and all read back with transfer type 1. An empty name gives empty text and
    // reads back empty.
    for (const auto& c : cases) {
        FileCommand command;
        command.TransferType = c.transferType;
        command.Filename = c.filename;
        std::string text = converter.ToText(command);
        EXPECT_EQ(text, c.filename);
        FileCommand read = converter.FromText(text);
        EXPECT_EQ(read.TransferType, 1);
        EXPECT_EQ(read.Filename, c.filename);
    }
}

// --- Archive types ---------------------------------------------------------

const std::string ArchiveHeader = "22 serialization::archive 18 ";

// Each case gives the expected text after the header. ToText must produce ArchiveHeader plus that
// text plus a newline, and reading that output must compare equal with ==.
template <typename T>
void ExpectArchiveCases(const std::vector<std::pair<T, std::string>>& cases)
{
    ValueConverter<T> converter;
    for (const auto& c : cases) {
        EXPECT_EQ(converter.ToText(c.first), ArchiveHeader + c.second + "\n");
        EXPECT_TRUE(converter.FromText(converter.ToText(c.first)) == c.first) << c.second;
    }
    // An empty text is the empty value; the empty value is a complete archive.
    EXPECT_TRUE(converter.FromText("") == T());
    EXPECT_NE(converter.ToText(T()), "");
    // Text without the archive header throws archive_exception, unlike the lexical-cast errors of
    // plain types.
    EXPECT_THROW(converter.FromText("not an archive"), boost::archive::archive_exception);
    // The last element's last number is missing.
    std::string truncated = converter.ToText(cases.back().first);
    // ToText ends with "\n", so cutting at the last space drops the final number along with the
    // newline. For ByteBlock {0}, "...18 1 0 0\n" becomes "...18 1 0", one byte short.
    truncated.resize(truncated.find_last_of(' '));
    EXPECT_ANY_THROW(converter.FromText(truncated));
}

TEST(ValueConverterArchive, ByteBlock)
{
    // Bytes are written as unsigned decimals at the end of the text, so 255 appears as "255".
    ExpectArchiveCases<ByteBlock>({{{}, "0 0"}, {{1, 2, 255}, "3 0 1 2 255"}, {{0}, "1 0 0"}});
}

TEST(ValueConverterArchive, MaterialMap)
{
    // Strings are written as their length then their characters, so "Salt" is "4 Salt" and "b c"
    // keeps its inner space. Doubles use exponent form with 17 digits after the point, so the
    // rounding of 0.1 shows.
    ExpectArchiveCases<MaterialMap>({
        {{}, "0 0 0 0"},
        {{{"Salt", 0.1}, {"b c", 2}}, "0 0 2 0 0 0 4 Salt 1.00000000000000006e-01 3 b c 2.00000000000000000e+00"},
    });
}

TEST(ValueConverterArchive, StringIntMap)
{
    ExpectArchiveCases<StringIntMap>({{{}, "0 0 0 0"}, {{{"a", 1}, {"b", -2}}, "0 0 2 0 0 0 1 a 1 1 b -2"}});
}

TEST(ValueConverterArchive, ProportionalOutputMap)
{
    // 4294967295u, the largest 32-bit unsigned value, is written as that plain decimal.
    ExpectArchiveCases<ProportionalOutputMap>({
        {{}, "0 0 0 0"},
        {{{"x", ProportionalOutputInfo{3, 4}}, {"y", ProportionalOutputInfo{0, 4294967295u}}},
         "0 0 2 0 0 0 1 x 0 0 3 4 1 y 0 4294967295"},
    });
}

// Builds a sensor whose four limits are base, base+1, base+2 and base+3, so each sensor's doubles
// are easy to find in the archive text.
LinearAnalogSensorInfo Sensor(const char* name, double base, int parameter)
{
    LinearAnalogSensorInfo sensor;
    sensor.Name = name;
    sensor.Units = "psi";
    sensor.InputMin = base;
    sensor.InputMax = base + 1;
    sensor.OutputMin = base + 2;
    sensor.OutputMax = base + 3;
    sensor.Parameter = parameter;
    return sensor;
}

TEST(ValueConverterArchive, LinearAnalogSensors)
{
    // With base 0.5 the limits run from 0.5 to 3.5 and the int is 9. The second sensor's empty
    // name is written as length 0, which leaves two spaces before "3 psi".
    LinearAnalogSensorInfoList two;
    two.push_back(Sensor("A", 0.5, 9));
    two.push_back(Sensor("", -1, -4));
    ExpectArchiveCases<LinearAnalogSensorInfoList>({
        {{}, "0 0 0 1"},
        {two, "0 0 2 1 0 1 1 A 3 psi 5.00000000000000000e-01 1.50000000000000000e+00 2.50000000000000000e+00 "
              "3.50000000000000000e+00 9 0  3 psi -1.00000000000000000e+00 0.00000000000000000e+00 "
              "1.00000000000000000e+00 2.00000000000000000e+00 -4"},
    });
}

TEST(ValueConverterArchive, LinearAnalogSensorsOfClassVersionZeroHaveNoInt)
{
    // Written before the sensor's int existed: element class version 0.
    const std::string text = ArchiveHeader + "0 0 2 0 0 0 1 A 3 psi 1 2 3 4 1 B 0 5 6 7 8\n";
    // In this text each sensor is only a name, units and four doubles, so "1 B 0 5 6 7 8" is name
    // "B", empty units and limits 5 to 8. Parameter comes back 0.
    LinearAnalogSensorInfoList list = ValueConverter<LinearAnalogSensorInfoList>().FromText(text);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front().Name, "A");
    EXPECT_EQ(list.front().OutputMax, 4);
    EXPECT_EQ(list.front().Parameter, 0);
    EXPECT_EQ(list.back().Name, "B");
    EXPECT_EQ(list.back().Units, "");
    EXPECT_EQ(list.back().InputMin, 5);
    EXPECT_EQ(list.back().Parameter, 0);
}

RegisteredDevice Device(unsigned part, int flags, std::vector<int> parameters)
{
    // Only part number, Status and parameters vary. The other fields are fixed so their place in
    // the archive text is predictable.
    RegisteredDevice device;
    device.PartNumber = part;
    device.SerialNumber = 1234;
    device.ModuleNumber = 3;
    device.NodeID = 60;
    device.Status = flags;
    device.Name = "Spinner valve";
    device.Parameters = std::move(parameters);
    return device;
}

TEST(ValueConverterArchive, RegisteredDevices)
{
    RegisteredDeviceList list;
    // 0x1A3 is written as 419, -1 as 4294967295, and the name as its length 13 followed by its
    // text. Both devices use Status 2, the value a read device has, so the round trip compares
    // equal.
    list.push_back(Device(57241, 2, {0x1A3, -1, 7}));
    list.push_back(Device(18, 2, {}));
    // Node id before module number; parameters as unsigned ints; no flags.
    ExpectArchiveCases<RegisteredDeviceList>({
        {{}, "0 0 0 0"},
        {list, "0 0 2 0 0 0 57241 1234 60 3 13 Spinner valve 3 0 419 4294967295 7 18 1234 60 3 13 Spinner valve 0 0"},
    });
}

TEST(ValueConverterArchive, RegisteredDeviceFlagsAreNotStored)
{
    ValueConverter<RegisteredDeviceList> converter;
    // Whatever Status is written (0, 1 or 7), the read device has Status 2. The expected device is
    // therefore the original with Status set to 2.
    for (int flags : {0, 1, 7}) {
        RegisteredDeviceList list;
        list.push_back(Device(57203, flags, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
        RegisteredDeviceList read = converter.FromText(converter.ToText(list));
        ASSERT_EQ(read.size(), 1u);
        RegisteredDevice expected = list.front();
        expected.Status = 2;
        EXPECT_TRUE(read.front() == expected) << flags;
    }
}

} // namespace
