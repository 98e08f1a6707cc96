#pragma once

#include "modules/IShutdownSequence.h"
#include "CoreData/Datum.h"
#include "CoreData/ITimer.h"

#include <functional>
#include <list>
#include <memory>

// The control program's side of the phased power-down. A write of true to
// "ShutdownImmediately" starts it; each phase is announced in its own item
// ("Shutdown0Active" .. "Shutdown3Active") and bounded by a time-out:
//   0  the joystick nodes finish their configuration transfers      5 s
//   1  the telematics unit keeps transferring ("SerialTransferHeartbeat") 60 s
//   2  the serial manager switches the cell modem off                30 s
//   3  the store is made safe ("HoarvendShutdown")                   10 s
// then the board is halted with the halt command. Any write of
// "SerialManagerInShutdown" enters phase 3 at once.
//
// Before phase 0 or 3 is announced (and with it the store's flush) the power-down
// calls `beforePowerDown`, if set, on every entry.
//
// Construction also reports a previous run that did not reach phase 3.
class ShutdownObserver : public IShutdownSequence {
public:
    ShutdownObserver();
    ~ShutdownObserver() override;
    ShutdownObserver(const ShutdownObserver&) = delete;
    ShutdownObserver& operator=(const ShutdownObserver&) = delete;

    // Appends a joystick module's node mapping (no check for duplicates).
    void AddMapping(std::shared_ptr<IShutdownMapping> mapping) override;

    void OnShutdownImmediatelyChanged(bool value);
    void OnSystemRestartPendingChanged();
    void OnHoarvendShutdownChanged();
    void PollCanDevices();
    void OnDataTransferCheck();

    void StartPhase0();
    void StartPhase1();
    void StartPhase2();
    void StartPhase3();
    void OnPhase0Timeout();
    void OnPhase1Timeout();
    void OnPhase2Timeout();
    void OnPhase3Timeout();
    void SwitchToRunlevel0();

    // What must reach the store before it is made safe: the spreading control ends
    // a blast here.
    std::function<void()> beforePowerDown;

private:
    using BoolItem = std::shared_ptr<CoreData::Datum<bool>>;

    void ShutDownMappings();
    void ArmPhaseTimer(int milliseconds, void (ShutdownObserver::*onTimeout)());

    std::list<std::shared_ptr<IShutdownMapping>> m_Mappings;

    BoolItem m_SystemRestartPending;
    BoolItem m_ShutdownImmediately;
    BoolItem m_Shutdown0Active;
    BoolItem m_Shutdown1Active;
    BoolItem m_Shutdown2Active;
    BoolItem m_Shutdown3Active;
    BoolItem m_ActivateShutdownWatchdogTime;
    BoolItem m_SerialManagerInShutdown;
    BoolItem m_SerialTransferHeartbeat;
    BoolItem m_HoarvendShutdown;
    BoolItem m_ProperTrellidonShutdown;

    std::shared_ptr<CoreData::ITimer> m_PollTimer;
    std::shared_ptr<CoreData::ITimer> m_WatchdogTimer;
    std::shared_ptr<CoreData::ITimer> m_PhaseTimer;
};
