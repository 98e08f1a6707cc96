/*
 * Holds and logs values outside a HeldRange's limits on the cold path. Outside decides whether a
 * line is written from the report rule, the outside flag and the last value logged.
 */
#include "Control/model/HeldRange.h"

#include "kit/Log.h"

#include <cmath>
#include <sstream>

HeldRange::HeldRange(std::string name, Limits limits, Report report, const char* unit)
    : m_Report(report), m_Limits(limits), m_Unit(unit), m_Name(std::move(name))
{
}

int HeldRange::HoldOutside(int value)
{
    const int held = static_cast<int>(HeldOutside(value));
    Outside(value, std::to_string(value), std::to_string(held));
    return held;
}

double HeldRange::HoldOutside(double value)
{
    const double held = HeldOutside(value);
    Outside(value, Text(value), Text(held));
    return held;
}

void HeldRange::Outside(double value, const std::string& text, const std::string& heldText)
{
    // NaN compares unequal even to itself, so two NaNs count as the same value: under EachValue, a
    // repeated NaN is logged once.
    const bool same = value == m_Logged || (std::isnan(value) && std::isnan(m_Logged));
    if (m_Outside && (m_Report == Report::OnceUntilBack || same))
        return;
    m_Outside = true;
    m_Logged = value;
    // With highest at Unbounded and lowest at 5, the range reads "5 or more".
    const std::string range = m_Limits.highest == Unbounded ? Text(m_Limits.lowest) + " or more"
                                                            : Text(m_Limits.lowest) + " to " + Text(m_Limits.highest);
    kit::Log::Error("%s: %s%s is outside %s%s, held at %s%s", m_Name.c_str(), text.c_str(), m_Unit, range.c_str(),
                    m_Unit, heldText.c_str(), m_Unit);
}

std::string HeldRange::Text(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}
