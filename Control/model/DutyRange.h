#pragma once

#include <string>
#include <utility>

// Holds the duties of one output, or the percentages of one controller, to 0..100 %.
// A value outside that range (or not a number) is logged at priority error with the
// name it was made with, once: the next line comes only after a value inside the
// range has been held again, so a set point that stays out of range is reported
// once and not at every sample.
class DutyRange {
public:
    static constexpr int Lowest = 0;
    static constexpr int Highest = 100;

    explicit DutyRange(std::string name = {});

    // Inline for the value within the range, which every sample writes.
    int Hold(int duty)
    {
        if (duty >= Lowest && duty <= Highest) {
            Inside();
            return duty;
        }
        return HoldOutside(duty);
    }
    // 0 for a value that is not a number.
    double Hold(double percent)
    {
        if (percent >= Lowest && percent <= Highest) {
            Inside();
            return percent;
        }
        return HoldOutside(percent);
    }

    void Rename(std::string name) { m_Name = std::move(name); }

private:
    // Stored only on the way back into the range: a write within it leaves the
    // range's memory as it was.
    void Inside()
    {
        if (m_Outside)
            m_Outside = false;
    }
    // Out of line and cold: the inline fast path of every write stays small.
    [[gnu::cold]] int HoldOutside(int duty);
    [[gnu::cold]] double HoldOutside(double percent);
    void Outside(const std::string& value, const std::string& held);

    bool m_Outside = false; // first, beside what an owner reads with it
    std::string m_Name;
};
