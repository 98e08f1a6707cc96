/*
 * Keeps the six fault monitors in one function-local static array, filled by
 * CreateJoystickErrorMonitors and emptied by Discard. Each monitor ORs its sources and rewrites
 * its output whenever any of them changes.
 */
#include "JoystickServices/JoystickErrorMonitor.h"

#include "CoreData/WriteCachedDatum.h"

#include <array>
#include <utility>

namespace {

using Monitors = std::array<std::shared_ptr<JoystickErrorMonitor>, JoystickErrorMonitor::FaultCount>;

Monitors& ProcessMonitors()
{
    static Monitors monitors;
    return monitors;
}

} // namespace

JoystickErrorMonitor::JoystickErrorMonitor(std::shared_ptr<CoreData::Datum<bool>> output) : m_Output(std::move(output)) {}

void JoystickErrorMonitor::AddSource(std::shared_ptr<CoreData::Datum<bool>> source)
{
    source->changed = [this](CoreData::Datum<bool>&, const bool&) { Evaluate(); };
    m_Sources.push_back(std::move(source));
}

void JoystickErrorMonitor::Evaluate()
{
    bool any = false;
    // Every source is read, because the read comes before the OR and so is never skipped once a
    // true source has been seen.
    for (const auto& source : m_Sources)
        any = source->Read() || any;
    m_Output->Write(any);
}

std::shared_ptr<JoystickErrorMonitor> JoystickErrorMonitor::Get(Fault fault)
{
    // at() throws std::out_of_range for FaultCount or any value past it.
    return ProcessMonitors().at(fault);
}

void JoystickErrorMonitor::Discard()
{
    for (auto& monitor : ProcessMonitors())
        monitor.reset();
}

void CreateJoystickErrorMonitors()
{
    static const std::array<const char*, JoystickErrorMonitor::FaultCount> outputs = {
        "BacklightCommError",         "JoystickPushButtonError", "JoystickIntegrityError",
        "JoystickNormalizationError", "JoystickOffCenterError",  "JoystickRangeError"};
    Monitors& monitors = ProcessMonitors();
    for (std::size_t fault = 0; fault < monitors.size(); ++fault)
        if (!monitors[fault])
            monitors[fault] = std::make_shared<JoystickErrorMonitor>(CoreData::WriteCachedDatum<bool>::Get(outputs[fault]));
}
