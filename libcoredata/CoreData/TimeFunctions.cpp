/*
 * Provides timespec and timeval arithmetic, comparison, rounding, "h:mm:ss" formatting and
 * parsing, plus the monotonic clock behind RealTimeProvider. Subtraction works on whole 64-bit
 * nanosecond counts, and the other operations build on it or on field-wise carries. Durations pass
 * through boost::posix_time at microsecond resolution, so anything finer is dropped there.
 * RoundTimespecToSeconds chains ToDuration, RoundToWholeSeconds, FormatDuration and
 * timespec_from_string, so those four must keep agreeing on the "h:mm:ss" form.
 */
#include "CoreData/TimeFunctions.h"

#include <boost/lexical_cast.hpp>
#include <boost/regex.hpp>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace {

constexpr long NanosPerSecond = 1000000000L;
constexpr int64_t MicrosPerSecond = 1000000;

} // namespace

timespec RealTimeProvider::Now()
{
    timespec now{};
    // CLOCK_MONOTONIC counts from an unspecified start, so Now() suits intervals, not time of day.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

int TimespecSubtract(timespec* result, const timespec* start, const timespec* end)
{
    // Working in whole nanoseconds avoids a borrow between the fields: start {1, 900000000} and
    // end {3, 100000000} give 1.9e9 and 3.1e9 ns, a difference of {1, 200000000}, and 1 is
    // returned.
    int64_t startNs = static_cast<int64_t>(start->tv_sec) * NanosPerSecond + start->tv_nsec;
    int64_t endNs = static_cast<int64_t>(end->tv_sec) * NanosPerSecond + end->tv_nsec;
    // Equal times and an end earlier than start both return 0; only the returned flag tells them
    // apart from a later end.
    int later = endNs > startNs ? 1 : 0;
    int64_t difference = later ? endNs - startNs : startNs - endNs;
    result->tv_sec = static_cast<time_t>(difference / NanosPerSecond);
    result->tv_nsec = static_cast<long>(difference % NanosPerSecond);
    return later;
}

timespec operator-(const timespec& a, const timespec& b)
{
    timespec result{};
    // b is passed as start and a as end, so the result is the magnitude |a - b|: {1,0} - {3,0}
    // gives {2,0}.
    TimespecSubtract(&result, &b, &a);
    return result;
}

timespec* TimespecAdd(timespec* result, const timespec* a, const timespec* b)
{
    long nanos = a->tv_nsec + b->tv_nsec;
    time_t carry = 0;
    // One carry is enough for normalised inputs: {1, 600000000} + {2, 700000000} gives nanos
    // 1300000000, so {4, 300000000}.
    if (nanos > NanosPerSecond - 1) {
        nanos -= NanosPerSecond;
        carry = 1;
    }
    time_t seconds = a->tv_sec + b->tv_sec + carry;
    result->tv_sec = seconds;
    result->tv_nsec = nanos;
    return result;
}

timespec operator+(const timespec& a, const timespec& b)
{
    timespec result{};
    TimespecAdd(&result, &a, &b);
    return result;
}

timespec* TimespecZero(timespec* t)
{
    t->tv_sec = 0;
    t->tv_nsec = 0;
    return t;
}

double TimespecToMilliseconds(timespec t)
{
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1000000.0;
}

int TimevalSubtract(timeval* result, const timeval* start, const timeval* end)
{
    timespec a{start->tv_sec, start->tv_usec * 1000L};
    timespec b{end->tv_sec, end->tv_usec * 1000L};
    timespec difference{};
    int later = TimespecSubtract(&difference, &a, &b);
    result->tv_sec = difference.tv_sec;
    result->tv_usec = difference.tv_nsec / 1000;
    return later;
}

void TimespecDivide(timespec* result, const timespec* t, double divisor)
{
    // Seconds and nanoseconds are divided separately and the fractional seconds moved into
    // tv_nsec: {5, 0} / 2 gives {2, 500000000}, but {1, 999999999} / 0.5 gives {2, 1999999998},
    // which TimespecNormalize turns into {3, 999999998}.
    double q = static_cast<double>(t->tv_sec) / divisor;
    double whole = std::trunc(q);
    double fraction = std::trunc((q - whole) * 1000000000.0);
    long nanos = static_cast<long>(std::trunc(fraction + static_cast<double>(t->tv_nsec) / divisor));
    result->tv_sec = static_cast<time_t>(whole);
    result->tv_nsec = nanos;
}

bool TimespecIsEqual(const timespec* a, const timespec* b)
{
    timespec difference{};
    int later = TimespecSubtract(&difference, a, b);
    return later == 0 && difference.tv_sec == 0 && difference.tv_nsec == 0;
}

void TimespecNormalize(timespec* t)
{
    for (int carries = 0; carries < 2 && t->tv_nsec > NanosPerSecond - 1; ++carries) {
        t->tv_nsec -= NanosPerSecond;
        t->tv_sec += 1;
    }
}

bool operator==(timespec a, timespec b)
{
    // Copies are normalised first, so {1, 1500000000} equals {2, 500000000}; operator> below
    // compares the fields as given.
    TimespecNormalize(&a);
    TimespecNormalize(&b);
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool operator>(timespec a, timespec b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

std::ostream& operator<<(std::ostream& stream, const timespec& t)
{
    return stream << "{" << "tv_sec= " << t.tv_sec << ", " << "tv_nsec= " << t.tv_nsec << "}";
}

boost::posix_time::time_duration ToDuration(const timespec& t)
{
    // Nanoseconds below a whole microsecond are truncated, not rounded.
    int64_t micros = static_cast<int64_t>(t.tv_sec) * MicrosPerSecond + t.tv_nsec / 1000;
    return boost::posix_time::microseconds(micros);
}

boost::posix_time::time_duration RoundToWholeSeconds(boost::posix_time::time_duration d)
{
    int64_t micros = d.total_microseconds();
    int64_t seconds = micros / MicrosPerSecond;
    double fraction = static_cast<double>(micros % MicrosPerSecond) / 1000000.0;
    // Half a second rounds up: 2500000 microseconds gives 2 seconds plus fraction 0.5, so 3
    // seconds.
    if (fraction >= 0.5)
        seconds += 1;
    return boost::posix_time::seconds(static_cast<long>(seconds));
}

boost::posix_time::time_duration RoundToWholeSeconds(const timespec& t)
{
    return RoundToWholeSeconds(ToDuration(t));
}

std::string FormatDuration(boost::posix_time::time_duration d)
{
    int64_t micros = d.total_microseconds();
    std::ostringstream text;
    text.fill('0');
    // Hours are not padded or capped: 3725 seconds gives "1:02:05" and 360000 seconds gives
    // "100:00:00".
    text << micros / 3600000000LL;
    text << ":" << std::setw(2) << (micros / 60000000LL) % 60;
    text << ":" << std::setw(2) << (micros / MicrosPerSecond) % 60;
    return text.str();
}

std::string FormatDuration(const timespec& t)
{
    return FormatDuration(ToDuration(t));
}

timespec timespec_from_string(const std::string& text)
{
    // Minutes and seconds need exactly two digits but are not range-checked, so "0:99:00" parses
    // to 5940 seconds.
    static const boost::regex pattern("[0-9]+:[0-9]{2}:[0-9]{2}", boost::regex::perl);
    if (!boost::regex_match(text, pattern))
        throw std::runtime_error("timespec_from_string():  incorrect string format!");
    std::string::size_type first = text.find(':');
    std::string::size_type second = text.find(':', first + 1);
    long hours = boost::lexical_cast<long>(text.substr(0, first));
    long minutes = boost::lexical_cast<long>(text.substr(first + 1, second - first - 1));
    long seconds = boost::lexical_cast<long>(text.substr(second + 1));
    timespec result{};
    result.tv_sec = static_cast<time_t>(hours * 3600 + minutes * 60 + seconds);
    result.tv_nsec = 0;
    return result;
}

timespec RoundTimespecToSeconds(const timespec& t)
{
    // For example {2, 600000000} rounds to 3 seconds, formats as "0:00:03" and parses back to {3,
    // 0}.
    return timespec_from_string(FormatDuration(RoundToWholeSeconds(ToDuration(t))));
}

std::string ToUpper(const std::string& text)
{
    std::string upper(text);
    // The cast to unsigned char keeps std::toupper defined for bytes above 127.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}
