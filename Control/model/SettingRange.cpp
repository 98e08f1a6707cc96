#include "Control/model/SettingRange.h"

#include "kit/Log.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <map>
#include <sstream>
#include <utility>

namespace {

constexpr double SettingUnbounded = std::numeric_limits<int>::max();
constexpr double LargestSettingAmount = 1e6;

bool NameEndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool NameEndsWithAny(const std::string& text, std::initializer_list<const char*> ends)
{
    for (const char* end : ends)
        if (NameEndsWith(text, end))
            return true;
    return false;
}

// The lowest and highest value of the name's range; false for a name without one.
bool RangeLimits(const std::string& name, double& lowest, double& highest)
{
    if (name.find("Set_") != std::string::npos && NameEndsWithAny(name, {"_kg_km", "_L_km", "_L_Tonne", "_L_m2", "_L_ha"})) {
        lowest = 0.0;
        highest = LargestSettingAmount;
    } else if (name.find("Displacement_") != std::string::npos && NameEndsWithAny(name, {"_kg_rev", "_ml_rev"})) {
        lowest = 0.0;
        highest = LargestSettingAmount;
    } else if (NameEndsWith(name, "ClosedLoopGain")) {
        lowest = 0.0;
        highest = SettingUnbounded;
    } else if (NameEndsWithAny(name, {"PulsesPerRevolution", "MaxRPM", "MaximumRPM"})) {
        lowest = 1.0;
        highest = SettingUnbounded;
    } else {
        return false;
    }
    return true;
}

std::string SettingText(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

std::shared_ptr<SettingRange> SettingRange::For(const std::string& name)
{
    double lowest = 0.0, highest = 0.0;
    if (!RangeLimits(name, lowest, highest))
        return nullptr;
    // Shared while any controller holds the item, so that one value is logged once.
    static auto* live = new std::map<std::string, std::weak_ptr<SettingRange>>;
    if (auto range = (*live)[name].lock())
        return range;
    auto range = std::make_shared<SettingRange>(name, lowest, highest);
    (*live)[name] = range;
    return range;
}

SettingRange::SettingRange(std::string name, double lowest, double highest)
    : m_Name(std::move(name)), m_Lowest(lowest), m_Highest(highest)
{
}

double SettingRange::HoldOutside(double value) const
{
    if (value > m_Highest)
        return m_Highest;
    return 0.0;
}

void SettingRange::Check(double value)
{
    if (value >= m_Lowest && value <= m_Highest) {
        m_Outside = false;
        return;
    }
    const bool same = value == m_Logged || (std::isnan(value) && std::isnan(m_Logged));
    if (m_Outside && same)
        return;
    m_Outside = true;
    m_Logged = value;
    const std::string range = m_Highest == SettingUnbounded ? SettingText(m_Lowest) + " or more" : SettingText(m_Lowest) + " to " + SettingText(m_Highest);
    kit::Log::Error("%s: %s is outside %s, held at %s", m_Name.c_str(), SettingText(value).c_str(), range.c_str(),
                    SettingText(HoldOutside(value)).c_str());
}
