#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cstdint>
#include <ctime>
#include <memory>
#include <ostream>
#include <string>
#include <sys/time.h>

// The controllers' clock, behind an interface so that another clock can be given.
class ITimeProvider {
public:
    virtual timespec Now() = 0;

protected:
    ~ITimeProvider() = default;
};

// The monotonic clock.
class RealTimeProvider : public ITimeProvider {
public:
    timespec Now() override;
};

// A time as a count of nanoseconds, and back (a negative count keeps its sign in both
// fields).
inline std::int64_t TimespecToNanoseconds(const timespec& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}
inline timespec NanosecondsToTimespec(std::int64_t ns)
{
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

// timespec arithmetic; inputs are normalised (0 <= tv_nsec <= 999999999) unless said otherwise.
// result = |end - start|; returns 1 when end is strictly later than start.
int TimespecSubtract(timespec* result, const timespec* start, const timespec* end);
timespec operator-(const timespec& a, const timespec& b);
timespec* TimespecAdd(timespec* result, const timespec* a, const timespec* b);
timespec operator+(const timespec& a, const timespec& b);
timespec* TimespecZero(timespec* t);
double TimespecToMilliseconds(timespec t);
int TimevalSubtract(timeval* result, const timeval* start, const timeval* end);
// Not normalised.
void TimespecDivide(timespec* result, const timespec* t, double divisor);
bool TimespecIsEqual(const timespec* a, const timespec* b);
// Carries at most two whole seconds out of tv_nsec.
void TimespecNormalize(timespec* t);
bool operator==(timespec a, timespec b);
bool operator>(timespec a, timespec b);
std::ostream& operator<<(std::ostream& stream, const timespec& t);

// Durations at microsecond resolution.
boost::posix_time::time_duration ToDuration(const timespec& t);
boost::posix_time::time_duration RoundToWholeSeconds(boost::posix_time::time_duration d);
boost::posix_time::time_duration RoundToWholeSeconds(const timespec& t);
// "h:mm:ss", fractions of a second dropped.
std::string FormatDuration(boost::posix_time::time_duration d);
std::string FormatDuration(const timespec& t);
// Parses "h:mm:ss"; throws std::runtime_error on any other form.
timespec timespec_from_string(const std::string& text);
timespec RoundTimespecToSeconds(const timespec& t);

std::string ToUpper(const std::string& text);
