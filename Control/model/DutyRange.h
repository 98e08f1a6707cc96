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
            m_Outside = false;
            return duty;
        }
        return HoldOutside(duty);
    }
    // 0 for a value that is not a number.
    double Hold(double percent)
    {
        if (percent >= Lowest && percent <= Highest) {
            m_Outside = false;
            return percent;
        }
        return HoldOutside(percent);
    }

    void Rename(std::string name) { m_Name = std::move(name); }

private:
    int HoldOutside(int duty);
    double HoldOutside(double percent);
    void Outside(const std::string& value, const std::string& held);

    std::string m_Name;
    bool m_Outside = false;
};
