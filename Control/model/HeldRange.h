#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <utility>

// Holds the values of one item within a range: a value below it, or no finite number
// (NaN, an infinity), is held at 0, one above it at its top. A value out of range is
// logged at priority error with the name the range was made with:
//   "<name>: <value><unit> is outside <lowest> to <highest><unit>, held at <held><unit>"
// ("<lowest> or more" for a range without a top), as the report rule says: once until a
// value within the range comes again, or once for each value out of range.
class HeldRange {
public:
    // A top that is no top: the largest int.
    static constexpr double Unbounded = std::numeric_limits<int>::max();

    struct Limits {
        double lowest;
        double highest;
    };

    enum class Report {
        // Once, until a value within the range comes: a value that stays out of range,
        // however it moves, is one line and not one at every write.
        OnceUntilBack,
        // Once for each value out of range: another value out of range is logged again.
        EachValue,
    };

    HeldRange(std::string name, Limits limits, Report report, const char* unit = "");
    HeldRange(const HeldRange&) = delete;
    HeldRange& operator=(const HeldRange&) = delete;

    // The duties of one output, or the percentages of one controller: 0 to 100 %,
    // logged once until back in range.
    static HeldRange Duty(std::string name)
    {
        return HeldRange(std::move(name), {0, 100}, Report::OnceUntilBack, " %");
    }

    // The value held, logged when out of range. Inline for a value within the range,
    // which every sample writes.
    int Hold(int value)
    {
        if (Within(value)) {
            Inside();
            return value;
        }
        return HoldOutside(value);
    }
    double Hold(double value)
    {
        if (Within(value)) {
            Inside();
            return value;
        }
        return HoldOutside(value);
    }
    // The value held, nothing logged.
    int Held(int value) const { return Within(value) ? value : static_cast<int>(HeldOutside(value)); }
    double Held(double value) const { return Within(value) ? value : HeldOutside(value); }
    // Logs a value out of range; nothing for one within it.
    void Check(double value)
    {
        if (Within(value))
            Inside();
        else
            Outside(value, Text(value), Text(HeldOutside(value)));
    }

    const std::string& Name() const { return m_Name; }
    const Limits& Range() const { return m_Limits; }
    void Rename(std::string name) { m_Name = std::move(name); }

private:
    bool Within(double value) const { return value >= m_Limits.lowest && value <= m_Limits.highest; }
    // Stored only on the way back into the range: a write within it leaves the
    // range's memory as it was.
    void Inside()
    {
        if (m_Outside)
            m_Outside = false;
    }
    // Above the top, the top; below the bottom or no finite number (NaN, an infinity), 0:
    // an infinite set point asks for no amount an output could meter.
    double HeldOutside(double value) const
    {
        return value > m_Limits.highest && std::isfinite(value) ? m_Limits.highest : 0.0;
    }
    // Out of line and cold: the inline fast path of every write stays small.
    [[gnu::cold]] int HoldOutside(int value);
    [[gnu::cold]] double HoldOutside(double value);
    void Outside(double value, const std::string& text, const std::string& heldText);
    static std::string Text(double value);

    bool m_Outside = false; // first, beside what an owner reads with it
    Report m_Report;
    double m_Logged = 0.0;
    Limits m_Limits;
    const char* m_Unit;
    std::string m_Name;
};
