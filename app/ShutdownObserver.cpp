/*
 * Steps the control program through a four-phase power-down and then halts the board, driven by
 * data-store item changes and by timer handlers on the main loop. One phase timer serves every
 * phase: each StartPhaseN announces its phase in an item and rearms that timer with its own
 * time-out, which moves on to the next phase. Phase 0 also runs a poll timer over the node
 * mappings, and phase 1 a watchdog timer over the telematics heartbeat. The proper-shutdown flag
 * is written false at construction and true only in phase 3, so the next run can see an
 * interrupted power-down.
 */
#include "app/ShutdownObserver.h"

#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"
#include "kit/Log.h"
#include "kit/Settings.h"

#include <cstdlib>
#include <functional>
#include <utility>

namespace {

constexpr int kPollMs = 500;
constexpr int kWatchdogMs = 10000;
constexpr int kPhase0Ms = 5000;
constexpr int kPhase1Ms = 60000;
constexpr int kPhase2Ms = 30000;
constexpr int kPhase3Ms = 10000;

// A change handler that calls the member function and ignores the notified value.
CoreData::Datum<bool>::Handler Bind(ShutdownObserver* observer, void (ShutdownObserver::*member)())
{
    // std::bind with no placeholders drops the extra arguments, so the handler's datum and value
    // are ignored.
    return std::bind(member, observer);
}

} // namespace

ShutdownObserver::ShutdownObserver()
{
    CoreData::Factory* factory = CoreData::Factory::latest();
    m_SystemRestartPending = factory->Declare<bool>("SystemRestartPending", false);
    m_ShutdownImmediately = factory->Declare<bool>("ShutdownImmediately", false);
    m_Shutdown0Active = factory->Declare<bool>("Shutdown0Active", false);
    m_Shutdown1Active = factory->Declare<bool>("Shutdown1Active", false);
    m_Shutdown2Active = factory->Declare<bool>("Shutdown2Active", false);
    m_Shutdown3Active = factory->Declare<bool>("Shutdown3Active", false);
    m_ActivateShutdownWatchdogTime = factory->Declare<bool>("ActivateShutdownWatchdogTime", false);
    m_SerialManagerInShutdown = factory->Declare<bool>("SerialManagerInShutdown", false);
    m_SerialTransferHeartbeat = factory->Declare<bool>("SerialTransferHeartbeat", false);
    m_HoarvendShutdown = factory->Declare<bool>("HoarvendShutdown", false);
    // Declared with true, unlike the other items, so a false read below comes from an earlier
    // run's write of false.
    m_ProperTrellidonShutdown = factory->Declare<bool>("ProperTrellidonShutdown", true);

    m_PollTimer = CoreData::TimerFactory::Make(kPollMs, true);
    m_WatchdogTimer = CoreData::TimerFactory::Make(kWatchdogMs, true);
    // The interval given here is replaced by ArmPhaseTimer at every phase, together with the
    // handler.
    m_PhaseTimer = CoreData::TimerFactory::Make(kPhase0Ms, false);

    // A run that ended after the write of false below but before phase 3 leaves false, so this run
    // logs the warning and sets ImproperTrellidonShutdown.
    if (!m_ProperTrellidonShutdown->Read()) {
        factory->Declare<bool>("ImproperTrellidonShutdown", true)->Write(true);
        kit::Log::Warning("Trellidon was not shut down properly!");
    }
    // Only a run that reaches the last phase sets it true again.
    m_ProperTrellidonShutdown->Write(false);

    // All three timers stay disabled until their phase enables them.
    m_PollTimer->SetEnabled(false);
    m_PollTimer->handler = std::bind(&ShutdownObserver::PollCanDevices, this);
    m_WatchdogTimer->SetEnabled(false);
    m_WatchdogTimer->handler = std::bind(&ShutdownObserver::OnDataTransferCheck, this);
    m_PhaseTimer->SetEnabled(false);
    m_PhaseTimer->handler = nullptr;

    m_SystemRestartPending->changed = Bind(this, &ShutdownObserver::OnSystemRestartPendingChanged);
    // A lambda instead of Bind, because the value matters: only true starts phase 0.
    m_ShutdownImmediately->changed = [this](CoreData::Datum<bool>&, const bool& value) { OnShutdownImmediatelyChanged(value); };
    // Any change, of either value and in any phase, enters phase 3.
    m_SerialManagerInShutdown->changed = Bind(this, &ShutdownObserver::StartPhase3);
    m_HoarvendShutdown->changed = Bind(this, &ShutdownObserver::OnHoarvendShutdownChanged);
}

ShutdownObserver::~ShutdownObserver() = default;

void ShutdownObserver::AddMapping(std::shared_ptr<IShutdownMapping> mapping)
{
    // StartShutdown is called in the order the mappings were added.
    m_Mappings.push_back(std::move(mapping));
}

void ShutdownObserver::ShutDownMappings()
{
    for (const auto& mapping : m_Mappings)
        mapping->StartShutdown();
}

// Replacing the handler means the single timer only ever calls the time-out of the phase armed
// last.
void ShutdownObserver::ArmPhaseTimer(int milliseconds, void (ShutdownObserver::*onTimeout)())
{
    m_PhaseTimer->SetInterval(milliseconds);
    m_PhaseTimer->handler = std::bind(onTimeout, this);
    m_PhaseTimer->SetEnabled(true);
}

void ShutdownObserver::OnSystemRestartPendingChanged()
{
    ShutDownMappings();
}

void ShutdownObserver::OnShutdownImmediatelyChanged(bool value)
{
    if (value)
        StartPhase0();
}

void ShutdownObserver::StartPhase0()
{
    // Runs before Shutdown0Active is written.
    if (beforePowerDown)
        beforePowerDown();
    m_Shutdown0Active->Write(true);
    ArmPhaseTimer(kPhase0Ms, &ShutdownObserver::OnPhase0Timeout);
    m_ActivateShutdownWatchdogTime->Write(true);
    m_PollTimer->SetEnabled(true);
    ShutDownMappings();
    // Polled at once: with no mappings, or none still configuring, phase 1 starts within this
    // call.
    PollCanDevices();
}

void ShutdownObserver::PollCanDevices()
{
    // The first mapping still communicating and still configuring ends the poll; the poll timer
    // tries again every kPollMs.
    for (const auto& mapping : m_Mappings) {
        // A node that stopped sending heartbeats does not hold the phase up.
        if (mapping->IsCommunicating() && !mapping->IsConfigurationComplete())
            return;
    }
    StartPhase1();
}

void ShutdownObserver::OnPhase0Timeout()
{
    kit::Log::Error("ShutdownObserver: ShutdownPhase0 (CAN Devices) Timeout occured!");
    StartPhase1();
}

void ShutdownObserver::StartPhase1()
{
    // Both phase 0 timers stop, so neither a later poll nor the time-out enters phase 1 again.
    m_PollTimer->SetEnabled(false);
    m_PhaseTimer->SetEnabled(false);
    m_Shutdown1Active->Write(true);
    ArmPhaseTimer(kPhase1Ms, &ShutdownObserver::OnPhase1Timeout);
    CoreData::LocalFactory::GetDatum<bool>("KeepHubOn", false)->Write(false);
    // From now on the heartbeat is checked every kWatchdogMs.
    m_WatchdogTimer->SetEnabled(true);
}

void ShutdownObserver::OnDataTransferCheck()
{
    // The check clears the heartbeat, so it must be set again within one interval: set at 3 s,
    // cleared by the check at 10 s, still false at 20 s, phase 2 starts.
    if (!m_SerialTransferHeartbeat->Read()) {
        kit::Log::Error("ShutdownObserver: Data transfer (VarnokeQTS) Timeout occured!");
        StartPhase2();
        return;
    }
    // The telematics unit sets it again before the next check while it transfers.
    m_SerialTransferHeartbeat->Write(false);
}

void ShutdownObserver::OnPhase1Timeout()
{
    kit::Log::Error("ShutdownObserver: ShutdownPhase1 (VarnokeQTS) Timeout occured!");
    StartPhase2();
}

void ShutdownObserver::StartPhase2()
{
    // The phase 1 time-out and the heartbeat checks stop, so neither enters phase 2 again.
    m_PhaseTimer->SetEnabled(false);
    m_WatchdogTimer->SetEnabled(false);
    m_Shutdown2Active->Write(true);
    ArmPhaseTimer(kPhase2Ms, &ShutdownObserver::OnPhase2Timeout);
}

void ShutdownObserver::OnPhase2Timeout()
{
    kit::Log::Error("ShutdownObserver: ShutdownPhase2 (Cell modem off) Timeout occured!");
    StartPhase3();
}

void ShutdownObserver::StartPhase3()
{
    if (beforePowerDown)
        beforePowerDown();
    m_PhaseTimer->SetEnabled(false);
    // The persistence daemon reports the store safe once it holds what the data
    // store took before this phase was announced: the proper ends come first, or
    // the halt could lose them.
    m_ProperTrellidonShutdown->Write(true);
    CoreData::Factory::latest()->Declare<bool>("ProperGuiShutdown", true)->Write(true);
    m_Shutdown3Active->Write(true);
    // If HoarvendShutdown never becomes true, this time-out halts the board anyway.
    ArmPhaseTimer(kPhase3Ms, &ShutdownObserver::OnPhase3Timeout);
}

void ShutdownObserver::OnPhase3Timeout()
{
    kit::Log::Error("ShutdownObserver: ShutdownPhase3 (hoarvend) Timeout occured!");
    SwitchToRunlevel0();
}

void ShutdownObserver::OnHoarvendShutdownChanged()
{
    // Only a write of true halts; false is ignored.
    if (m_HoarvendShutdown->Read())
        SwitchToRunlevel0();
}

void ShutdownObserver::SwitchToRunlevel0()
{
    kit::Log::Error("Switching to runlevel 0 (Shutdown/Halt)");
    // The board goes down; what the command returns changes nothing here.
    const int ignored = std::system(kit::Settings::HaltCommand().c_str());
    (void)ignored;
}
