/*
 * Maps a 16-bit grip-cluster reading to a 3-bit button code by ascending table lookup and assigns
 * the code to the target. Readings above the table are logged, throttled by a pause timer.
 */
#include "modules/GripClusterMappedValue.h"

#include "CoreData/TimerFactory.h"
#include "kit/Log.h"

#include <utility>

namespace {

struct ClusterRange {
    unsigned long high; // inclusive; each range starts above the one before
    unsigned long code;
};

const ClusterRange Ranges[] = {
    {565, 7}, {607, 6}, {656, 5}, {713, 4}, {782, 3}, {864, 2}, {966, 1}, {1024, 0},
};

} // namespace

GripClusterMappedValue::GripClusterMappedValue(std::shared_ptr<MappedValue> target)
    : MappedValue(16, true), m_Target(std::move(target))
{
}

void GripClusterMappedValue::Assign(Bits& data, const timespec& time)
{
    const unsigned long raw = ExtractValue(data);
    // The first range whose high bound is not below the reading wins. For example, 600 is above
    // 565 but not above 607, so it gives code 6.
    for (const ClusterRange& range : Ranges) {
        if (raw <= range.high) {
            // The code is packed at the target's own field size before it is assigned.
            Bits field(m_Target->GetSize(), range.code);
            m_Target->Assign(field, time);
            return;
        }
    }
    ReportOutOfRange(raw);
}

void GripClusterMappedValue::Retrieve(Bits&)
{
    kit::Log::Error("GripClusterMappedValue::Retrieve not supported");
}

void GripClusterMappedValue::ReportOutOfRange(unsigned long raw)
{
    // No line is logged while the pause timer is enabled. The first report creates the timer, and
    // later ones re-enable it.
    if (m_LogPause && m_LogPause->IsEnabled())
        return;
    kit::Log::Error("Range not found for value %lu", raw);
    if (!m_LogPause) {
        m_LogPause = CoreData::TimerFactory::Make(LogPauseMilliseconds, false);
        m_LogPause->handler = nullptr;
    } else {
        m_LogPause->SetEnabled(true);
    }
}
