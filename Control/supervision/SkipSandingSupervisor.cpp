/*
 * Alternates the "Skipping" item between on and off stretches by counting speedometer pulses. Each
 * speed sample, and each change of the manual or skip-mode switch, goes through OnSpeedCounts,
 * which adds the pulses since the previous sample and flips "Skipping" once the current stretch's
 * pulse threshold is reached. The thresholds are recomputed from metres whenever either distance
 * or the pulses per kilometre change. The auger-state handlers restart the pattern when spreading
 * resumes from a full stop.
 */
#include "Control/supervision/SkipSandingSupervisor.h"

#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"

#include <cmath>
#include <limits>

namespace {

CoreData::Factory& Store()
{
    return *CoreData::Factory::latest();
}

} // namespace

SkipSandingSupervisor::SkipSandingSupervisor()
    : m_Speed(CoreData::LocalFactory::GetDatum<CoreData::Timestamped<int>>("CookedSpeedoCnts", false)),
      m_Enabled(Store().Get<bool>("Config_SkipModeEnabled")),
      m_PulsesPerKm(Store().Get<double>("SpeedoPulsePerDist")),
      m_OnDistance(Store().Get<double>("Config_SkipOnDistance_m")),
      m_OffDistance(Store().Get<double>("Config_SkipOffDistance_m")),
      m_GranularManual(Store().Get<bool>("GranularManualActive")),
      m_SkipModeActive(Store().Get<bool>("SkipModeActive")),
      m_Skipping(CoreData::WriteCachedDatum<bool>::Get("Skipping")),
      m_AugerState(MakeEnumerationFromDatum<ControlState>(CoreData::WriteCachedDatum<int>::Get("AugerControlState"))),
      m_TowPlowAugerState(MakeEnumerationFromDatum<ControlState>(CoreData::WriteCachedDatum<int>::Get("TP_AugerControlState")))
{
    m_OnDistance->changed = [this](CoreData::Datum<double>&, const double&) { UpdateOnPulses(); };
    m_OffDistance->changed = [this](CoreData::Datum<double>&, const double&) { UpdateOffPulses(); };
    m_PulsesPerKm->changed = [this](CoreData::Datum<double>&, const double&) {
        UpdateOnPulses();
        UpdateOffPulses();
    };
    m_AugerState->changed = [this](ControlState state) { OnAugerControlState(state); };
    m_TowPlowAugerState->changed = [this](ControlState state) { OnTowPlowAugerControlState(state); };
    m_GranularManual->changed = [this](CoreData::Datum<bool>&, const bool&) { OnSpeedCounts(); };
    m_SkipModeActive->changed = [this](CoreData::Datum<bool>&, const bool&) { OnSpeedCounts(); };
    m_Speed->changed = [this](CoreData::Datum<CoreData::Timestamped<int>>&, const CoreData::Timestamped<int>&) {
        OnSpeedCounts();
    };

    // Seeding the last count makes the first delta cover only pulses after construction, not the
    // whole counter.
    m_LastCount = static_cast<std::uint16_t>(m_Speed->Read().value);
    m_Skipping->Write(false);
    UpdateOnPulses();
    UpdateOffPulses();
}

SkipSandingSupervisor::~SkipSandingSupervisor()
{
    for (const auto& item : {m_OnDistance, m_OffDistance, m_PulsesPerKm})
        item->changed = nullptr;
    for (const auto& item : {m_GranularManual, m_SkipModeActive})
        item->changed = nullptr;
    m_Speed->changed = nullptr;
}

int SkipSandingSupervisor::Pulses(double metres)
{
    // Truncated toward zero; a length the int cannot hold is clamped, never undefined.
    const double pulses = std::trunc(metres * m_PulsesPerKm->Read() / 1000.0);
    if (std::isnan(pulses))
        return 0;
    if (pulses <= std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (pulses >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(pulses);
}

void SkipSandingSupervisor::UpdateOnPulses()
{
    m_OnPulses = Pulses(m_OnDistance->Read());
}

void SkipSandingSupervisor::UpdateOffPulses()
{
    m_OffPulses = Pulses(m_OffDistance->Read());
}

void SkipSandingSupervisor::OnSpeedCounts()
{
    const auto count = static_cast<std::uint16_t>(m_Speed->Read().value);
    // The counter is taken as 16 bits so a wrap is bridged: 65530 followed by 4 gives a delta of
    // 10.
    m_LastDelta = static_cast<std::uint16_t>(count - m_LastCount);
    m_LastCount = count;
    if (!m_Enabled->Read() || !m_SkipModeActive->Read() || m_GranularManual->Read()) {
        // While inactive, each sample keeps "Skipping" false and the sum at 0, yet the last count
        // is still tracked, so a switch change that re-reads an already counted sample adds a
        // delta of 0.
        Restart();
        return;
    }
    // The sum saturates at the int maximum rather than overflowing.
    m_Accumulated = m_Accumulated > std::numeric_limits<int>::max() - m_LastDelta ? std::numeric_limits<int>::max()
                                                                                 : m_Accumulated + m_LastDelta;
    const bool skipping = m_Skipping->Read();
    if (m_Accumulated < (skipping ? m_OffPulses : m_OnPulses))
        return;
    // Pulses beyond the stretch are not carried into the next one.
    m_Skipping->Write(!skipping);
    m_Accumulated = 0;
}

void SkipSandingSupervisor::OnAugerControlState(ControlState state)
{
    // Only a change from off to spreading while the other auger is also off restarts; a second
    // auger joining, or a return from any other state, leaves the pattern running.
    if (state != m_LastMainState && m_LastMainState == ControlState_Off && m_LastTowPlowState == ControlState_Off &&
        state == ControlState_Spreading)
        Restart();
    m_LastMainState = state;
}

void SkipSandingSupervisor::OnTowPlowAugerControlState(ControlState state)
{
    if (state != m_LastTowPlowState && m_LastTowPlowState == ControlState_Off && m_LastMainState == ControlState_Off &&
        state == ControlState_Spreading)
        Restart();
    m_LastTowPlowState = state;
}

void SkipSandingSupervisor::Restart()
{
    m_Skipping->Write(false);
    m_Accumulated = 0;
}
