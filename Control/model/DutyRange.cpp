/*
 * Holds out-of-range duties to 0..100 and logs the first value of each excursion; the inline Hold
 * calls these only for a value outside the range.
 */
#include "Control/model/DutyRange.h"

#include "kit/Log.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

namespace {

std::string Text(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

DutyRange::DutyRange(std::string name) : m_Name(std::move(name)) {}

int DutyRange::HoldOutside(int duty)
{
    const int held = std::clamp(duty, Lowest, Highest);
    if (held != duty)
        Outside(std::to_string(duty), std::to_string(held));
    else
        m_Outside = false;
    return held;
}

double DutyRange::HoldOutside(double percent)
{
    // NaN fails every comparison, so std::clamp would return it unchanged; it is caught first and
    // held at 0, and since 0 != NaN it is logged.
    const double held = std::isnan(percent) ? 0.0 : std::clamp(percent, double{Lowest}, double{Highest});
    if (held != percent)
        Outside(Text(percent), Text(held));
    else
        m_Outside = false;
    return held;
}

void DutyRange::Outside(const std::string& value, const std::string& held)
{
    if (m_Outside)
        return;
    m_Outside = true;
    // An unnamed range logs as "duty".
    kit::Log::Error("%s: %s %% is outside 0 to 100 %%, held at %s %%", m_Name.empty() ? "duty" : m_Name.c_str(),
                    value.c_str(), held.c_str());
}
