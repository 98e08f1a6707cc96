/*
 * Tests the CoreData value records: their defaults, their == and != operators, the one-based
 * indexing of LinearAnalogSensorInfoList, and their conversion to and from the bus wire form with
 * Wire::ToWire and Wire::FromWire. Small builders set chosen fields so that each equality case
 * differs from its partner in one member only. Equality runs both operators together, so a pair of
 * operators that contradict each other fails every case. The last test sends each wire form
 * through a real bus message with ThroughMessage and checks both the message signature and that
 * the record comes back equal.
 */
#include "CoreData/DBus/Wire.h"
#include "CoreData/ValueTypes.h"
#include "ThroughMessage.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace CoreData;
using coredata::test::ThroughMessage;
namespace Wire = CoreData::DBus;

// Stores seconds and nanoseconds exactly as given, with no carrying, so cases can build stamps
// such as 1 s 1000000000 ns that must stay distinct from 2 s 0 ns.
Timestamped<int> StampedInt(int value, long sec, long nsec)
{
    Timestamped<int> t;
    t.value = value;
    t.stamp = timespec{sec, nsec};
    return t;
}

// Builds the unsigned short variant, which goes on the bus with the 'q' code in the round-trip
// test.
Timestamped<unsigned short> StampedShort(unsigned short value, long sec, long nsec)
{
    Timestamped<unsigned short> t;
    t.value = value;
    t.stamp = timespec{sec, nsec};
    return t;
}

// Gives input and output maxima the same inMax and leaves both minima at their defaults, so two
// sensors built from equal arguments compare equal. A NaN inMax yields a sensor that is unequal
// even to itself.
LinearAnalogSensorInfo Sensor(const std::string& name, double inMax = 15, int parameter = 1)
{
    LinearAnalogSensorInfo info;
    info.Name = name;
    info.Units = "V";
    info.InputMax = inMax;
    info.OutputMax = inMax;
    info.Parameter = parameter;
    return info;
}

// Sets only Code1, Text2 and Flag. Code2 and Text1 keep their defaults of 0 and "System", as the
// Defaults test checks.
GenerateReportCommand Report(int code1, const std::string& text2, bool flag)
{
    GenerateReportCommand command;
    command.Code1 = code1;
    command.Text2 = text2;
    command.Flag = flag;
    return command;
}

// 1 equal, 0 unequal, -1 when == and != disagree.
template <typename T>
int Equality(const T& a, const T& b)
{
    bool equal = a == b;
    bool unequal = a != b;
    // When both flags are true or both are false, the operators disagree. Returning -1 then
    // matches neither expected value, so the case fails.
    if (equal == unequal)
        return -1;
    return equal ? 1 : 0;
}

TEST(ValueRecords, Defaults)
{
    FileCommand file;
    // TransferType starts at 1, not 0, which CreateDiscrete's first read also relies on.
    EXPECT_EQ(file.TransferType, 1);
    EXPECT_EQ(file.Filename, "");

    GenerateReportCommand report;
    EXPECT_EQ(report.Code1, 0);
    EXPECT_EQ(report.Code2, 0);
    EXPECT_EQ(report.Text1, "System");
    EXPECT_EQ(report.Text2, "");
    EXPECT_FALSE(report.Flag);

    // Comparing against a value built from all zeros checks that both the value and the two stamp
    // fields start at zero.
    EXPECT_TRUE(Timestamped<int>() == StampedInt(0, 0, 0));
    EXPECT_TRUE(Timestamped<unsigned short>() == StampedShort(0, 0, 0));

    LinearAnalogSensorInfo sensor;
    EXPECT_TRUE(sensor.Name.empty() && sensor.Units.empty());
    EXPECT_EQ(sensor.InputMin + sensor.InputMax + sensor.OutputMin + sensor.OutputMax, 0.0);
    EXPECT_EQ(sensor.Parameter, 0);

    ProportionalOutputInfo output;
    EXPECT_EQ(output.Minimum, 0u);
    EXPECT_EQ(output.Maximum, 0u);
}

TEST(ValueRecords, Equality)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN lands in both InputMax and OutputMax. Its case expects 0 even for the same object, which
    // shows the bounds are compared with floating-point ==. The MaterialMap case with 0.0 and -0.0
    // expecting 1 shows the same numeric comparison.
    LinearAnalogSensorInfo nanSensor = Sensor("SENSOR 1", nan);
    LinearAnalogSensorInfoList oneTwo{Sensor("SENSOR 1"), Sensor("SENSOR 2")};
    LinearAnalogSensorInfoList twoOne{Sensor("SENSOR 2"), Sensor("SENSOR 1")};
    LinearAnalogSensorInfoList justOne{Sensor("SENSOR 1")};

    // Every actual is computed while the table is built, before any check runs. The `what` text
    // labels a failing row.
    struct Case {
        const char* what;
        int expected;
        int actual;
    } cases[] = {
        {"stamps are not normalised", 0, Equality(StampedInt(7, 1, 1000000000), StampedInt(7, 2, 0))},
        {"identical timestamped ints", 1, Equality(StampedInt(-3, 4, 5), StampedInt(-3, 4, 5))},
        {"timestamped values differ", 0, Equality(StampedInt(1, 4, 5), StampedInt(2, 4, 5))},
        {"timestamped nanoseconds differ", 0, Equality(StampedShort(9, 4, 5), StampedShort(9, 4, 6))},
        {"timestamped seconds differ", 0, Equality(StampedShort(9, 3, 5), StampedShort(9, 4, 5))},
        {"file transfer types differ", 0, Equality(FileCommand{2, "a.db"}, FileCommand{3, "a.db"})},
        {"file names differ", 0, Equality(FileCommand{2, "a.db"}, FileCommand{2, "b.db"})},
        {"equal file commands", 1, Equality(FileCommand{2, "a.db"}, FileCommand{2, "a.db"})},
        {"report flags differ", 0, Equality(Report(1, "x", true), Report(1, "x", false))},
        {"report second texts differ", 0, Equality(Report(1, "x", true), Report(1, "y", true))},
        {"report codes differ", 0, Equality(Report(1, "x", true), Report(2, "x", true))},
        {"equal reports", 1, Equality(Report(1, "x", true), Report(1, "x", true))},
        {"sensor parameters differ", 0, Equality(Sensor("SENSOR 1", 15, 1), Sensor("SENSOR 1", 15, 0))},
        {"sensor ranges differ", 0, Equality(Sensor("SENSOR 1", 15), Sensor("SENSOR 1", 20))},
        {"a NaN sensor bound never equals", 0, Equality(nanSensor, nanSensor)},
        {"sensor lists in another order", 0, Equality(oneTwo, twoOne)},
        {"sensor lists of other lengths", 0, Equality(oneTwo, justOne)},
        {"equal sensor lists", 1, Equality(oneTwo, LinearAnalogSensorInfoList{Sensor("SENSOR 1"), Sensor("SENSOR 2")})},
        {"output maxima differ", 0, Equality(ProportionalOutputInfo{5, 9}, ProportionalOutputInfo{5, 8})},
        {"output minima differ", 0, Equality(ProportionalOutputInfo{4, 9}, ProportionalOutputInfo{5, 9})},
        {"output maps with other ranges", 0,
         Equality(ProportionalOutputMap{{"A", {5, 9}}}, ProportionalOutputMap{{"A", {5, 8}}})},
        {"material maps compare numerically", 1, Equality(MaterialMap{{"salt", 0.0}}, MaterialMap{{"salt", -0.0}})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
}

// At(n) is expected to return the n-th entry counting from 1. For an index past the end it returns
// a default entry and leaves the list's size unchanged. HasIndex(0) is expected true whatever the
// size, while At(0) finds a real entry only once the list holds 256.
TEST(LinearAnalogSensorInfoList, OneBasedIndex)
{
    LinearAnalogSensorInfoList empty;
    LinearAnalogSensorInfoList three{Sensor("SENSOR 1"), Sensor("SENSOR 2"), Sensor("HUB IN4")};

    struct Case {
        LinearAnalogSensorInfoList* list;
        unsigned index;
        bool has;
        std::string atName; // empty: the default entry
    } cases[] = {
        {&empty, 0, true, ""},  {&empty, 1, false, ""},      {&three, 0, true, ""},
        {&three, 1, true, "SENSOR 1"}, {&three, 3, true, "HUB IN4"}, {&three, 4, false, ""},
    };
    for (const auto& c : cases) {
        // Labels each row's failures with the list size and index, because the rows share one
        // loop.
        SCOPED_TRACE(testing::Message() << "size " << c.list->size() << " index " << c.index);
        EXPECT_EQ(c.list->HasIndex(c.index), c.has);
        // Compared at the end of the row to show that neither the mutable nor the const At adds an
        // entry on a miss.
        size_t before = c.list->size();
        // The cast matches At's 8-bit index. Every index in the table fits, so none wraps.
        LinearAnalogSensorInfo& entry = c.list->At(static_cast<uint8_t>(c.index));
        const LinearAnalogSensorInfoList& constList = *c.list;
        EXPECT_EQ(entry.Name, c.atName);
        // Exercises the const overload on the same row, which must agree with the mutable one.
        EXPECT_EQ(constList.At(static_cast<uint8_t>(c.index)).Name, c.atName);
        if (c.atName.empty()) {
            EXPECT_TRUE(entry == LinearAnalogSensorInfo());
        }
        EXPECT_EQ(c.list->size(), before);
    }

    // An entry within the list is the list's own; a miss is not, and a caller's change
    // to it does not show in the next miss.
    three.At(2).Units = "MA";
    // At(2) is the second element, one past begin(). The units set through the returned reference
    // therefore show in the list itself.
    EXPECT_EQ(std::next(three.begin())->Units, "MA");
    three.At(9).Name = "scribbled";
    EXPECT_EQ(three.At(9).Name, "");
    // Checks that the write to the miss at index 9 did not land on any real entry.
    for (const auto& info : three)
        EXPECT_NE(info.Name, "scribbled");

    // Index 0 stands for the 256th entry.
    LinearAnalogSensorInfoList full;
    // Names run from SENSOR 1 to SENSOR 256, so At(255) is the 255th entry. At(0) gives the 256th,
    // as index 0 follows 255 in an 8-bit count.
    for (int i = 1; i <= 256; ++i)
        full.push_back(Sensor("SENSOR " + std::to_string(i)));
    EXPECT_EQ(full.At(0).Name, "SENSOR 256");
    EXPECT_EQ(full.At(255).Name, "SENSOR 255");
}

// The wire form is a sequence of structs in std::string order whatever the insertion order. "a"
// comes before "ab" and "b" because a prefix sorts first. "B" and "Z" come before "a" because
// upper-case letters sort before lower-case ones.
TEST(WireForm, MapsGoOutInAscendingKeyOrder)
{
    MaterialMap materials;
    materials["b"] = 2.0;
    materials["ab"] = 1.5;
    materials["a"] = 1.0;
    auto materialWire = Wire::ToWire(materials);
    ASSERT_EQ(materialWire.size(), 3u);
    EXPECT_EQ(materialWire[0]._1, "a");
    EXPECT_EQ(materialWire[0]._2, 1.0);
    EXPECT_EQ(materialWire[1]._1, "ab");
    EXPECT_EQ(materialWire[2]._1, "b");
    EXPECT_EQ(materialWire[2]._2, 2.0);

    StringIntMap ints{{"Z", -1}, {"B", 2}, {"a", 3}};
    auto intWire = Wire::ToWire(ints);
    ASSERT_EQ(intWire.size(), 3u);
    EXPECT_EQ(intWire[0]._1, "B");
    EXPECT_EQ(intWire[1]._1, "Z");
    EXPECT_EQ(intWire[1]._2, -1);
    EXPECT_EQ(intWire[2]._1, "a");

    // 4294967295 is the largest 32-bit unsigned value, so the 'u' fields must carry the full
    // range. _2 is Minimum and _3 is Maximum.
    ProportionalOutputMap outputs{{"Spinner", {10, 900}}, {"Auger", {5, 4294967295u}}};
    auto outputWire = Wire::ToWire(outputs);
    ASSERT_EQ(outputWire.size(), 2u);
    EXPECT_EQ(outputWire[0]._1, "Auger");
    EXPECT_EQ(outputWire[0]._2, 5u);
    EXPECT_EQ(outputWire[0]._3, 4294967295u);
    EXPECT_EQ(outputWire[1]._1, "Spinner");
    EXPECT_EQ(outputWire[1]._2, 10u);
    EXPECT_EQ(outputWire[1]._3, 900u);
}

// The value parameter takes the entry's own _2 type, so one helper builds both double and int map
// entries.
template <typename Entry>
Entry Pair(const std::string& key, decltype(Entry::_2) value)
{
    Entry entry;
    entry._1 = key;
    entry._2 = value;
    return entry;
}

// When the wire repeats a key, the later entry wins. For example, x 1.0 followed by x 2.0 gives x
// = 2.0, k 1 followed by k 0 gives k = 0, and A(1,2) followed by A(5,9) gives A with minimum 5 and
// maximum 9.
TEST(WireForm, MapsTakeTheLastOfARepeatedKey)
{
    using MaterialEntry = Wire::MaterialMapWire::value_type;
    MaterialMap materials = Wire::FromWire(Wire::MaterialMapWire{
        Pair<MaterialEntry>("x", 1.0), Pair<MaterialEntry>("w", 7.0), Pair<MaterialEntry>("x", 2.0)});
    EXPECT_TRUE((materials == MaterialMap{{"w", 7.0}, {"x", 2.0}}));

    using IntEntry = Wire::StringIntMapWire::value_type;
    StringIntMap ints = Wire::FromWire(
        Wire::StringIntMapWire{Pair<IntEntry>("k", 1), Pair<IntEntry>("k", 0), Pair<IntEntry>("a", 5)});
    EXPECT_TRUE((ints == StringIntMap{{"a", 5}, {"k", 0}}));

    Wire::ProportionalOutputMapWire outputWire(3);
    // The comma operator sets all three fields in one statement.
    outputWire[0]._1 = "A", outputWire[0]._2 = 1, outputWire[0]._3 = 2;
    outputWire[1]._1 = "B", outputWire[1]._2 = 0, outputWire[1]._3 = 4294967295u;
    outputWire[2]._1 = "A", outputWire[2]._2 = 5, outputWire[2]._3 = 9;
    ProportionalOutputMap outputs = Wire::FromWire(outputWire);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs["A"].Minimum, 5u);
    EXPECT_EQ(outputs["A"].Maximum, 9u);
    EXPECT_EQ(outputs["B"].Maximum, 4294967295u);

    EXPECT_TRUE(Wire::FromWire(Wire::MaterialMapWire{}).empty());
}

// A list, unlike the maps, keeps two entries with the same name, in their original order. Fields
// _1 to _7 carry Name, Units, InputMin, InputMax, OutputMin, OutputMax and Parameter.
TEST(WireForm, SensorListKeepsEveryEntryInOrder)
{
    LinearAnalogSensorInfo first = Sensor("SENSOR 1", 15, 1);
    LinearAnalogSensorInfo second = Sensor("SENSOR 1", 20, 7);
    second.Units = "MA";
    second.InputMin = -1.5;
    second.OutputMin = 4;
    auto wire = Wire::ToWire(LinearAnalogSensorInfoList{first, second});
    ASSERT_EQ(wire.size(), 2u);
    const auto& s = wire[1];
    EXPECT_EQ(s._1, "SENSOR 1");
    EXPECT_EQ(s._2, "MA");
    EXPECT_EQ(s._3, -1.5);
    EXPECT_EQ(s._4, 20.0);
    EXPECT_EQ(s._5, 4.0);
    EXPECT_EQ(s._6, 20.0);
    EXPECT_EQ(s._7, 7);

    LinearAnalogSensorInfoList back = Wire::FromWire(wire);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_TRUE(back.front() == first);
    EXPECT_TRUE(back.back() == second);
}

TEST(WireForm, StructuredMembersKeepTheirOrder)
{
    // A timestamp goes out as a nested struct (value, (seconds, nanoseconds)), with negative
    // seconds kept as they are.
    auto stamped = Wire::ToWire(StampedInt(-5, -6, 7));
    EXPECT_EQ(stamped._1, -5);
    EXPECT_EQ(stamped._2._1, -6);
    EXPECT_EQ(stamped._2._2, 7);

    auto file = Wire::ToWire(FileCommand{4, "/data/export.db"});
    EXPECT_EQ(file._1, 4);
    EXPECT_EQ(file._2, "/data/export.db");

    GenerateReportCommand report;
    report.Code1 = 11;
    report.Code2 = 22;
    report.Text1 = "Driver";
    report.Text2 = "Summary";
    report.Flag = true;
    auto reportWire = Wire::ToWire(report);
    EXPECT_EQ(reportWire._1, 11);
    EXPECT_EQ(reportWire._2, 22);
    EXPECT_EQ(reportWire._3, "Driver");
    EXPECT_EQ(reportWire._4, "Summary");
    EXPECT_TRUE(reportWire._5);
}

// Record -> wire -> bus message -> wire -> record gives the record back, and the message
// carries the type's signature.
template <typename T>
void ExpectRoundTrips(const std::string& signature, const std::vector<T>& values)
{
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(testing::Message() << signature << " value #" << i);
        // Each value goes record to wire form to bus message and back. The message's signature is
        // read off alongside the decoded wire value.
        auto marshalled = ThroughMessage(Wire::ToWire(values[i]));
        EXPECT_EQ(marshalled.signature, signature);
        EXPECT_TRUE(Wire::FromWire(marshalled.value) == values[i]);
    }
}

// Signatures use the D-Bus type codes: i int32, q uint16, s string, d double, b boolean, y byte, a
// array, and parentheses for a struct. The values probe the edges: -2147483647 - 1 is the int32
// minimum written without an out-of-range literal, nanoseconds run to ±999999999, bytes 0x7f and
// 0x80 straddle the sign bit, and the cases include empty containers and an empty key.
TEST(WireForm, RoundTripsThroughABusMessage)
{
    ExpectRoundTrips<Timestamped<int>>("(i(ii))", {StampedInt(0, 0, 0), StampedInt(-2147483647 - 1, -1, -999999999),
                                                   StampedInt(2147483647, 2147483647, 999999999)});
    ExpectRoundTrips<Timestamped<unsigned short>>("(q(ii))", {StampedShort(65535, -5, -7), StampedShort(0, 1, 2)});
    ExpectRoundTrips<ByteBlock>("ay", {ByteBlock{}, ByteBlock{0, 1, 0x7f, 0x80, 0xff}});
    ExpectRoundTrips<FileCommand>("(is)", {FileCommand{}, FileCommand{-3, "/data/export db.sql"}});
    ExpectRoundTrips<GenerateReportCommand>("(iissb)", {GenerateReportCommand{}, Report(-9, "Detailed Report", true)});
    ExpectRoundTrips<LinearAnalogSensorInfoList>(
        "a(ssddddi)", {LinearAnalogSensorInfoList{}, LinearAnalogSensorInfoList{Sensor("SENSOR 1"), Sensor("HUB IN4", 20)}});
    ExpectRoundTrips<MaterialMap>("a(sd)", {MaterialMap{}, MaterialMap{{"brine", 1.25}, {"", -0.5}}});
    ExpectRoundTrips<ProportionalOutputMap>(
        "a(suu)", {ProportionalOutputMap{}, ProportionalOutputMap{{"Auger", {0, 4294967295u}}, {"Spinner", {3, 4}}}});
    ExpectRoundTrips<StringIntMap>("a(si)", {StringIntMap{}, StringIntMap{{"min", -2147483647 - 1}, {"max", 2147483647}}});
    ExpectRoundTrips<bool>("b", {true, false});
    ExpectRoundTrips<int>("i", {-1, 0});
    ExpectRoundTrips<double>("d", {-2.5});
    ExpectRoundTrips<std::string>("s", {"", "Operation_Blast"});
}

} // namespace
