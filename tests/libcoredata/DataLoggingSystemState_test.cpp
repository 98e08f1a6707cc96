/*
 * Checks DataLoggingSystemState against its D-Bus wire form: a struct of an int array, a double
 * array and an array of (int, int) pairs holding seconds and nanoseconds. The tests fix which
 * array position feeds each member and how arrays of the wrong length are aligned. They round-trip
 * values through ToWire, FromWire and a bus message. They also cover member-wise equality, the +
 * operator, RoundedToSeconds, IsClearRequested, SameIdsWithoutClear and the streamed text form.
 * NumberedWire makes every array position recognisable by its value.
 */
#include "CoreData/DBus/Wire.h"
#include "CoreData/DataLoggingSystemState.h"
#include "ThroughMessage.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using CoreData::DataLoggingSystemState;
using Wire = CoreData::DBus::DataLoggingSystemStateWire;
using Pair = ::DBus::Struct<int, int>;

// Builds the timespec field by field without normalising, so a test can pass (1, 1000000000) and
// check that comparison treats it like (2, 0).
timespec T(long sec, long nsec) { return timespec{sec, nsec}; }

void ExpectTime(const timespec& actual, long sec, long nsec)
{
    EXPECT_EQ(actual.tv_sec, sec);
    EXPECT_EQ(actual.tv_nsec, nsec);
}

// A wire value whose every entry differs: ints 10.., doubles 100.5.., pairs (1000+i, i).
Wire NumberedWire()
{
    // Double k is 100.5 + k and pair k is (1000 + k, k), so a value read back names its own
    // position: 107.5 is double 7, and (1014, 14) is pair 14. The sizes 6, 26 and 46 are those
    // ToWire gives a default record.
    Wire wire;
    for (int i = 0; i < 6; ++i)
        wire._1.push_back(10 + i);
    for (int i = 0; i < 26; ++i)
        wire._2.push_back(100.5 + i);
    for (int i = 0; i < 46; ++i) {
        Pair pair;
        pair._1 = 1000 + i;
        pair._2 = i;
        wire._3.push_back(pair);
    }
    return wire;
}

TEST(DataLoggingSystemState, DefaultWireForm)
{
    // A default record puts 0 in the first int, the clear flags, and -1 in the other five, which
    // hold ids such as the granular and herbicide ones.
    Wire wire = CoreData::DBus::ToWire(DataLoggingSystemState());
    EXPECT_EQ(wire._1, (std::vector<int>{0, -1, -1, -1, -1, -1}));
    EXPECT_EQ(wire._2, std::vector<double>(26, 0.0));
    ASSERT_EQ(wire._3.size(), 46u);
    for (const auto& pair : wire._3) {
        EXPECT_EQ(pair._1, 0);
        EXPECT_EQ(pair._2, 0);
    }
    EXPECT_EQ(coredata::test::ThroughMessage(wire).signature, "(aiada(ii))");
}

TEST(DataLoggingSystemState, WireLayout)
{
    // Int 0 is the clear flags, int 1 the granular id and int 5 the herbicide id. Double 0 is the
    // distance. Pair 0 is the system time, with the pair's first half as seconds and its second
    // half as nanoseconds.
    DataLoggingSystemState state = CoreData::DBus::FromWire(NumberedWire());
    EXPECT_EQ(state.delta_clear_flags, 10);
    EXPECT_EQ(state.delta_granular_id, 11);
    EXPECT_EQ(state.delta_herbicide_id, 15);
    EXPECT_EQ(state.delta_system_distance_km, 100.5);
    ExpectTime(state.delta_system_time_ts, 1000, 0);
    ExpectTime(state.delta_granular_unload_time_ts, 1001, 1);
    ExpectTime(state.delta_herbicide_unload_time_ts, 1005, 5);

    // Some sub-records, with their double and pair positions.
    EXPECT_EQ(state.delta_granular_feedback.feedback_quantity, 101.5);
    EXPECT_EQ(state.delta_granular_feedback.spare, 102.5);
    // Granular feedback takes doubles 1 and 2 and pair 6, and the granular modes follow from
    // double 3 and pair 7. Later sub-records continue the same way down to the prewet direct modes
    // at double 25 and pair 45.
    ExpectTime(state.delta_granular_feedback.blast_time_ts, 1006, 6);
    EXPECT_EQ(state.delta_granular_modes.speed_quantity, 103.5);
    ExpectTime(state.delta_granular_modes.closed_loop_time_ts, 1007, 7);
    ExpectTime(state.delta_granular_modes.manual_time_ts, 1009, 9);
    EXPECT_EQ(state.delta_prewet_modes.speed_quantity, 107.5);
    ExpectTime(state.delta_prewet_modes.closed_loop_time_ts, 1014, 14);
    EXPECT_EQ(state.delta_direct_granular_modes.speed_quantity, 120.5);
    ExpectTime(state.delta_direct_granular_modes.open_loop_time_ts, 1034, 34);
    EXPECT_EQ(state.delta_granular_prewet_direct_feedback.spare, 122.5);
    ExpectTime(state.delta_granular_prewet_direct_feedback.blast_time_ts, 1036, 36);
    EXPECT_EQ(state.delta_prewet_direct_modes.speed_quantity, 125.5);
    ExpectTime(state.delta_prewet_direct_modes.manual_time_ts, 1045, 45);

    // Arrays of exactly 6, 26 and 46 entries come back unchanged, through a bus message too.
    Wire again = coredata::test::ThroughMessage(CoreData::DBus::ToWire(state)).value;
    // Comparing the output with a fresh NumberedWire catches a change in the order ToWire writes
    // members, even if FromWire were changed to match it.
    Wire numbered = NumberedWire();
    EXPECT_EQ(again._1, numbered._1);
    EXPECT_EQ(again._2, numbered._2);
    ASSERT_EQ(again._3.size(), numbered._3.size());
    for (size_t i = 0; i < again._3.size(); ++i) {
        EXPECT_EQ(again._3[i]._1, numbered._3[i]._1) << i;
        EXPECT_EQ(again._3[i]._2, numbered._3[i]._2) << i;
    }
    EXPECT_TRUE(CoreData::DBus::FromWire(again) == state);
}

TEST(DataLoggingSystemState, EqualityCoversEveryMember)
{
    // Changing any one wire entry gives a record that differs from the default.
    const Wire base = CoreData::DBus::ToWire(DataLoggingSystemState());
    // Each loop changes exactly one entry of a default wire and expects inequality, so a member
    // left out of == shows up as the position printed with the failure.
    const DataLoggingSystemState reference = CoreData::DBus::FromWire(base);
    EXPECT_TRUE(reference == DataLoggingSystemState());
    for (size_t i = 0; i < base._1.size(); ++i) {
        Wire changed = base;
        changed._1[i] += 7;
        EXPECT_TRUE(CoreData::DBus::FromWire(changed) != reference) << "int " << i;
    }
    for (size_t i = 0; i < base._2.size(); ++i) {
        Wire changed = base;
        changed._2[i] = 0.25;
        EXPECT_FALSE(CoreData::DBus::FromWire(changed) == reference) << "double " << i;
    }
    for (size_t i = 0; i < base._3.size(); ++i) {
        Wire changed = base;
        // Only the nanosecond half changes, so this also proves that nanoseconds take part in
        // comparing spans.
        changed._3[i]._2 = 1;
        EXPECT_FALSE(CoreData::DBus::FromWire(changed) == reference) << "pair " << i;
    }

    // Time spans compare normalised; a NaN distance is unequal even to itself.
    DataLoggingSystemState a, b;
    // (1, 1000000000) is one second plus a full second of nanoseconds, equal to (2, 0). It is
    // checked in a modes record, a feedback record and at top level.
    a.delta_direct_modes.open_loop_time_ts = T(1, 1000000000);
    b.delta_direct_modes.open_loop_time_ts = T(2, 0);
    a.delta_herbicide_feedback.blast_time_ts = T(1, 1000000000);
    b.delta_herbicide_feedback.blast_time_ts = T(2, 0);
    a.delta_prewet_unload_time_ts = T(1, 1000000000);
    b.delta_prewet_unload_time_ts = T(2, 0);
    EXPECT_TRUE(a == b);
    DataLoggingSystemState nan;
    nan.delta_system_distance_km = std::numeric_limits<double>::quiet_NaN();
    // NaN is unequal to itself, so a record holding a NaN distance is unequal to itself, and !=
    // gives true for the same object.
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != nan);
}

TEST(DataLoggingSystemState, ShortAndLongWireArrays)
{
    Wire empty;
    // An all-empty wire gives 0 rather than -1 for the ids, so missing entries are filled with
    // zero, not with the record's defaults.
    DataLoggingSystemState zeros = CoreData::DBus::FromWire(empty);
    EXPECT_EQ(zeros.delta_granular_id, 0);
    EXPECT_EQ(zeros.delta_herbicide_id, 0);
    EXPECT_EQ(zeros.delta_clear_flags, 0);
    EXPECT_EQ(zeros.delta_system_distance_km, 0.0);
    ExpectTime(zeros.delta_system_time_ts, 0, 0);

    // Int arrays of other lengths are aligned to their end. With five ints, the first becomes the
    // granular id and the flags stay 0. With seven, the leading 9 is dropped. A lone 8 lands in
    // the herbicide id.
    struct Case {
        std::vector<int> ints;
        int flags, granular, prewet, herbicide;
    } cases[] = {
        {{1, 2, 3, 4, 5}, 0, 1, 2, 5},
        {{9, 1, 2, 3, 4, 5, 6}, 1, 2, 3, 6},
        {{3, 1, 2, 3, 4, 5}, 3, 1, 2, 5},
        {{8}, 0, 0, 0, 8},
    };
    for (const auto& c : cases) {
        // Starting from a default wire keeps the other two arrays at full length, so only the int
        // array's length varies.
        Wire wire = CoreData::DBus::ToWire(DataLoggingSystemState());
        wire._1 = c.ints;
        DataLoggingSystemState state = CoreData::DBus::FromWire(wire);
        SCOPED_TRACE(testing::Message() << c.ints.size() << " ints");
        EXPECT_EQ(state.delta_clear_flags, c.flags);
        EXPECT_EQ(state.delta_granular_id, c.granular);
        EXPECT_EQ(state.delta_prewet_id, c.prewet);
        EXPECT_EQ(state.delta_herbicide_id, c.herbicide);
    }

    // A short double array leaves the distance, read last, at 0; a surplus pair in
    // front is ignored.
    Wire wire = NumberedWire();
    // The remaining 25 doubles are end-aligned, so the distance at index 0 gets no entry while
    // double 1 still feeds the feedback quantity. The 47th pair, added in front, is skipped.
    wire._2.erase(wire._2.begin());
    Pair extra;
    extra._1 = 77;
    extra._2 = 77;
    wire._3.insert(wire._3.begin(), extra);
    DataLoggingSystemState state = CoreData::DBus::FromWire(wire);
    EXPECT_EQ(state.delta_system_distance_km, 0.0);
    EXPECT_EQ(state.delta_granular_feedback.feedback_quantity, 101.5);
    ExpectTime(state.delta_system_time_ts, 1000, 0);
}

TEST(DataLoggingSystemState, Sum)
{
    // Two defaults add to a default, so ids of -1 stay -1 rather than becoming -2.
    DataLoggingSystemState defaults = DataLoggingSystemState() + DataLoggingSystemState();
    EXPECT_EQ(defaults.delta_granular_id, -1);
    EXPECT_EQ(defaults.delta_herbicide_id, -1);
    EXPECT_EQ(defaults.delta_clear_flags, 0);
    EXPECT_TRUE(defaults == DataLoggingSystemState());

    DataLoggingSystemState a, b;
    a.delta_clear_flags = 2;
    b.delta_clear_flags = 3;
    a.delta_granular_id = 4;
    b.delta_granular_id = 5;
    b.delta_herbicide_id = 6;
    a.delta_system_time_ts = T(0, 600000000);
    b.delta_system_time_ts = T(0, 700000000);
    a.delta_dust_control_unload_time_ts = T(2, 0);
    b.delta_dust_control_unload_time_ts = T(3, 999999999);
    a.delta_system_distance_km = 1.25;
    b.delta_system_distance_km = 2.5;
    a.delta_herbicide_feedback.feedback_quantity = 1;
    b.delta_herbicide_feedback.feedback_quantity = 2;
    b.delta_herbicide_feedback.blast_time_ts = T(4, 0);
    a.delta_prewet_direct_modes.manual_time_ts = T(1, 500000000);
    b.delta_prewet_direct_modes.manual_time_ts = T(1, 500000000);
    b.delta_prewet_direct_modes.speed_quantity = 0.5;

    // Ids come from the left operand: granular 4 from a, and herbicide -1 from a even though b has
    // 6. Flags 2 and 3 give 0. Doubles add, 1.25 + 2.5 = 3.75. Spans add with a carry: 0.6 s + 0.7
    // s gives (1, 300000000), and 1.5 s + 1.5 s gives (3, 0).
    DataLoggingSystemState sum = a + b;
    EXPECT_EQ(sum.delta_clear_flags, 0);
    EXPECT_EQ(sum.delta_granular_id, 4);
    EXPECT_EQ(sum.delta_herbicide_id, -1);
    ExpectTime(sum.delta_system_time_ts, 1, 300000000);
    ExpectTime(sum.delta_dust_control_unload_time_ts, 5, 999999999);
    EXPECT_EQ(sum.delta_system_distance_km, 3.75);
    EXPECT_EQ(sum.delta_herbicide_feedback.feedback_quantity, 3.0);
    ExpectTime(sum.delta_herbicide_feedback.blast_time_ts, 4, 0);
    ExpectTime(sum.delta_prewet_direct_modes.manual_time_ts, 3, 0);
    EXPECT_EQ(sum.delta_prewet_direct_modes.speed_quantity, 0.5);
}

TEST(DataLoggingSystemState, RoundedToSeconds)
{
    DataLoggingSystemState state;
    state.delta_clear_flags = 4;
    state.delta_prewet_id = 12;
    state.delta_system_distance_km = 0.75;
    state.delta_system_time_ts = T(1, 499999999);
    state.delta_herbicide_unload_time_ts = T(1, 500000000);
    state.delta_direct_feedback.blast_time_ts = T(0, 500000000);
    state.delta_direct_feedback.feedback_quantity = 0.6;
    state.delta_granular_modes.closed_loop_time_ts = T(7, 400000000);
    state.delta_granular_modes.open_loop_time_ts = T(7, 600000000);
    state.delta_prewet_direct_modes.manual_time_ts = T(3, 999999999);

    // Spans round to whole seconds with a half second rounding up: (1, 499999999) becomes 1, (1,
    // 500000000) becomes 2 and (3, 999999999) becomes 4. Doubles, ids and flags are copied
    // unchanged.
    DataLoggingSystemState rounded = CoreData::RoundedToSeconds(state);
    ExpectTime(rounded.delta_system_time_ts, 1, 0);
    ExpectTime(rounded.delta_herbicide_unload_time_ts, 2, 0);
    ExpectTime(rounded.delta_direct_feedback.blast_time_ts, 1, 0);
    ExpectTime(rounded.delta_granular_modes.closed_loop_time_ts, 7, 0);
    ExpectTime(rounded.delta_granular_modes.open_loop_time_ts, 8, 0);
    ExpectTime(rounded.delta_prewet_direct_modes.manual_time_ts, 4, 0);
    EXPECT_EQ(rounded.delta_direct_feedback.feedback_quantity, 0.6);
    EXPECT_EQ(rounded.delta_system_distance_km, 0.75);
    EXPECT_EQ(rounded.delta_prewet_id, 12);
    EXPECT_EQ(rounded.delta_granular_id, -1);
    EXPECT_EQ(rounded.delta_clear_flags, 4);
}

TEST(DataLoggingSystemState, IsClearRequested)
{
    // In this table, flags 1 and 2 answer only for "System", compared case-sensitively, with
    // periods 2 and 1. Flags 3 and 4 answer for "Driver" with periods 2 and 1, and flags 3 also
    // answers for an empty scope. Flags 0, period 0 and period 3 give false in every case.
    struct Case {
        int flags;
        const char* scope;
        int period;
        bool expected;
    } cases[] = {
        {1, "System", 2, true},  {1, "system", 2, false}, {1, "System", 1, false}, {2, "System", 1, true},
        {2, "Driver", 1, false}, {3, "Driver", 2, true},  {3, "", 2, true},        {3, "System", 2, false},
        {4, "Driver", 1, true},  {4, "Driver", 2, false}, {1, "System", 0, false}, {3, "Driver", 0, false},
        {0, "System", 2, false}, {0, "Driver", 1, false}, {4, "Driver", 3, false},
    };
    for (const auto& c : cases) {
        DataLoggingSystemState state;
        state.delta_clear_flags = c.flags;
        EXPECT_EQ(state.IsClearRequested(c.scope, c.period), c.expected)
            << "flags " << c.flags << " scope \"" << c.scope << "\" period " << c.period;
    }
}

TEST(DataLoggingSystemState, SameIdsWithoutClear)
{
    DataLoggingSystemState a, b;
    // A clear flag on either side breaks the match in both directions, and so does a differing id,
    // but the distance is not compared.
    EXPECT_TRUE(a.SameIdsWithoutClear(b));
    b.delta_clear_flags = 1;
    EXPECT_FALSE(a.SameIdsWithoutClear(b));
    EXPECT_FALSE(b.SameIdsWithoutClear(a));
    b.delta_clear_flags = 0;
    b.delta_herbicide_id = 3;
    EXPECT_FALSE(a.SameIdsWithoutClear(b));
    a.delta_herbicide_id = 3;
    a.delta_system_distance_km = 9; // only the ids and the flags count
    EXPECT_TRUE(a.SameIdsWithoutClear(b));
}

// getline yields no empty last element for a trailing newline, so 13 text lines give exactly 13
// entries.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(DataLoggingSystemState, TextForm)
{
    std::ostringstream out;
    // The text is 13 "name = value" lines ending in a newline. The flags are written as a name and
    // spans as {tv_sec= , tv_nsec= }.
    out << DataLoggingSystemState();
    std::vector<std::string> lines = Lines(out.str());
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines.front(), "delta_clear_flags = NO_CLEAR");
    EXPECT_EQ(lines[1], "delta_system_time_ts = {tv_sec= 0, tv_nsec= 0}");
    EXPECT_EQ(lines[3], "delta_granular_unload_time_ts = {tv_sec= 0, tv_nsec= 0}");
    EXPECT_EQ(lines.back(), "delta_herbicide_id = -1");
    EXPECT_EQ(out.str().back(), '\n');

    DataLoggingSystemState season;
    season.delta_clear_flags = 4;
    season.delta_system_distance_km = 2.5;
    std::ostringstream seasonOut;
    seasonOut << season;
    lines = Lines(seasonOut.str());
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "delta_clear_flags = CLEAR_DRIVER_SEASON");
    EXPECT_EQ(lines[2], "delta_system_distance_km = 2.5");

    DataLoggingSystemState bad;
    bad.delta_clear_flags = 5;
    std::ostringstream badOut;
    // Flags 5 have no name, so streaming throws std::out_of_range after "delta_clear_flags = " has
    // already been written. The stream keeps that partial line.
    try {
        badOut << bad;
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "StringsFor::Get(int): value 5 not in series");
    }
    EXPECT_EQ(badOut.str(), "delta_clear_flags = ");
}

} // namespace
