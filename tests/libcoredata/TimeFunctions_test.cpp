/*
 * Exercises the time helpers: timespec and timeval subtraction, timespec addition with carry,
 * comparison, normalization, division and conversion to milliseconds, the H:MM:SS formatting and
 * parsing of durations, rounding to whole seconds, stream printing, ToUpper, and
 * RealTimeProvider's clock reading. Most checks use T to build a timespec from seconds and
 * nanoseconds and compare fields one by one.
 */
#include "CoreData/TimeFunctions.h"

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>

namespace {

using boost::posix_time::microseconds;
using boost::posix_time::seconds;

timespec T(time_t s, long ns) { return timespec{s, ns}; }

TEST(TimeFunctions, Subtract)
{
    struct Case {
        timespec start, end, expected;
        // TimespecSubtract's return value: 1 only when end is after start.
        int later;
    } cases[] = {
        {T(5, 900000000), T(7, 100000000), T(1, 200000000), 1},
        {T(7, 100000000), T(5, 900000000), T(1, 200000000), 0},
        {T(3, 4), T(3, 4), T(0, 0), 0},
    };
    for (const auto& c : cases) {
        // Fields are prefilled with 99, so a call that left result untouched would fail the field
        // checks.
        timespec result{99, 99};
        // The difference is the magnitude in either order: 7.1 s minus 5.9 s and 5.9 s minus 7.1 s
        // both give 1 s and 200000000 ns, and only the return value shows the order.
        EXPECT_EQ(TimespecSubtract(&result, &c.start, &c.end), c.later);
        EXPECT_EQ(result.tv_sec, c.expected.tv_sec);
        EXPECT_EQ(result.tv_nsec, c.expected.tv_nsec);
        timespec viaOperator = c.end - c.start;
        EXPECT_EQ(viaOperator.tv_sec, c.expected.tv_sec);
        EXPECT_EQ(viaOperator.tv_nsec, c.expected.tv_nsec);
    }
    // The result may be an input.
    timespec a = T(5, 900000000), b = T(7, 100000000);
    // Writes into its own first input, 5.9 s, and must still give 1.2 s.
    TimespecSubtract(&a, &a, &b);
    EXPECT_EQ(a.tv_sec, 1);
    EXPECT_EQ(a.tv_nsec, 200000000);
}

TEST(TimeFunctions, AddCarries)
{
    // 0.6 s plus 0.6 s is 1.2 s, so 1 + 2 seconds gains one carry to give 4 s and 200000000 ns.
    timespec sum = T(1, 600000000) + T(2, 600000000);
    EXPECT_EQ(sum.tv_sec, 4);
    EXPECT_EQ(sum.tv_nsec, 200000000);
    // 999999999 ns is still below one second, so no carry may happen.
    timespec exact = T(1, 500000000) + T(0, 499999999);
    EXPECT_EQ(exact.tv_sec, 1);
    EXPECT_EQ(exact.tv_nsec, 999999999);
}

TEST(TimeFunctions, Comparisons)
{
    // 1 s plus 1000000000 ns is not normalized, yet it must compare equal to 2 s.
    EXPECT_TRUE(T(1, 1000000000) == T(2, 0));
    EXPECT_FALSE(T(1, 0) == T(1, 1));
    EXPECT_TRUE(T(3, 5) > T(3, 4));
    EXPECT_FALSE(T(3, 4) > T(3, 4));
    EXPECT_TRUE(T(4, 0) > T(3, 999999999));
    timespec a = T(2, 5), b = T(2, 5), c = T(2, 6);
    EXPECT_TRUE(TimespecIsEqual(&a, &b));
    EXPECT_FALSE(TimespecIsEqual(&a, &c));
    EXPECT_FALSE(TimespecIsEqual(&c, &a));
    // 2500000000 ns needs two carries, not one, to become 2 s and 500000000 ns.
    timespec twoCarries = T(0, 2500000000L);
    TimespecNormalize(&twoCarries);
    EXPECT_EQ(twoCarries.tv_sec, 2);
    EXPECT_EQ(twoCarries.tv_nsec, 500000000);
}

TEST(TimeFunctions, MillisecondsDivideAndTimeval)
{
    // 500000 ns is 0.5 ms, so 2 s and 500000 ns is 2000.5 ms.
    EXPECT_DOUBLE_EQ(TimespecToMilliseconds(T(2, 500000)), 2000.5);
    timespec half{};
    timespec three = T(3, 0);
    TimespecDivide(&half, &three, 2.0);
    EXPECT_EQ(half.tv_sec, 1);
    EXPECT_EQ(half.tv_nsec, 500000000);
    timeval start{5, 900000}, end{7, 100000}, result{};
    // Same case as the first timespec one, in microseconds: 5.9 s to 7.1 s is 1.2 s, with a later
    // end.
    EXPECT_EQ(TimevalSubtract(&result, &start, &end), 1);
    EXPECT_EQ(result.tv_sec, 1);
    EXPECT_EQ(result.tv_usec, 200000);
}

TEST(TimeFunctions, DurationTexts)
{
    struct Case {
        int64_t micros;
        const char* text;
    } cases[] = {{0, "0:00:00"}, {3723900000LL, "1:02:03"}, {36000000000LL, "10:00:00"}, {59999999, "0:00:59"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatDuration(microseconds(c.micros)), c.text) << c.micros;
    EXPECT_EQ(FormatDuration(T(3723, 900000000)), "1:02:03");
}

TEST(TimeFunctions, RoundingToWholeSeconds)
{
    // 59.5 s rounds up to 60, while 59.499999 s rounds down to 59.
    EXPECT_EQ(RoundToWholeSeconds(microseconds(59500000)), seconds(60));
    EXPECT_EQ(RoundToWholeSeconds(microseconds(59499999)), seconds(59));
    EXPECT_EQ(RoundToWholeSeconds(T(0, 499999500)), seconds(0));
    timespec rounded = RoundTimespecToSeconds(T(3723, 500000000));
    EXPECT_EQ(rounded.tv_sec, 3724);
    EXPECT_EQ(rounded.tv_nsec, 0);
    EXPECT_EQ(RoundTimespecToSeconds(T(0, 499999500)).tv_sec, 0);  // below a microsecond is dropped first
}

TEST(TimeFunctions, ParsingDurationTexts)
{
    EXPECT_EQ(timespec_from_string("0:00:00").tv_sec, 0);
    // Minutes and seconds above 59 are accepted: 1·3600 + 99·60 + 99 = 9639.
    EXPECT_EQ(timespec_from_string("1:99:99").tv_sec, 9639);
    EXPECT_EQ(timespec_from_string("10:00:00").tv_nsec, 0);
    // Rejected forms: one-digit minutes, a fraction, a leading or trailing space, a sign, an empty
    // string and only two fields.
    for (const char* bad : {"1:2:03", "1:02:03.5", " 1:02:03", "-1:00:00", "", "1:02", "1:02:03 "}) {
        try {
            timespec_from_string(bad);
            ADD_FAILURE() << "accepted \"" << bad << "\"";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "timespec_from_string():  incorrect string format!");
        }
    }
    // An hour field too large to convert throws boost::bad_lexical_cast, not the format error.
    EXPECT_THROW(timespec_from_string("99999999999999999999:00:00"), boost::bad_lexical_cast);
}

TEST(TimeFunctions, PrintingAndUpperCase)
{
    std::ostringstream text;
    text << T(12, 500);
    EXPECT_EQ(text.str(), "{tv_sec= 12, tv_nsec= 500}");
    // Only ASCII letters are upper-cased; the byte above 0x7F passes through unchanged.
    EXPECT_EQ(ToUpper("abc-Z\xe9"), "ABC-Z\xe9");
}

// The provider reads the monotonic clock: each reading lies between two
// readings of CLOCK_MONOTONIC taken around it, which a wall clock's do not (it
// counts from 1970 and may be set back).
TEST(TimeFunctions, MonotonicClockDoesNotGoBack)
{
    RealTimeProvider clock;
    timespec previous{};
    for (int reading = 0; reading < 1000; ++reading) {
        timespec before{};
        timespec after{};
        // The provider's reading must lie between two CLOCK_MONOTONIC readings taken on either
        // side of it.
        ASSERT_EQ(clock_gettime(CLOCK_MONOTONIC, &before), 0);
        const timespec now = clock.Now();
        ASSERT_EQ(clock_gettime(CLOCK_MONOTONIC, &after), 0);
        ASSERT_FALSE(before > now) << before << " " << now;
        ASSERT_FALSE(now > after) << now << " " << after;
        // previous starts at zero, so the first reading only has to be non-negative.
        ASSERT_FALSE(previous > now) << previous << " " << now;
        previous = now;
    }
}

} // namespace
