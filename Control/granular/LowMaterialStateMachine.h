#pragma once

#include "CoreData/Datum.h"
#include "CoreData/ITimer.h"

#include <memory>

class LowMaterialState;

// Turns the hopper's low-material sensor into a debounced warning while the auger
// runs: the sensor must read low for the set timer's period before the warning goes
// on, and read clear for the clear timer's period before it goes off. Stop puts the
// warning off at once.
//
// "LowMaterialAction" (0 Off, 1 Warn, 2 Warn w/o Totals) decides whether Start
// enables the watch at all, and whether a set warning stops the material totals.
// It must exist in the data store; a missing item fails the constructor.
//
// The timers' intervals are the owner's (the auger: 5000 ms and 60000 ms, one-shot);
// the machine only switches them on and off.
class LowMaterialStateMachine {
public:
    using BoolItem = std::shared_ptr<CoreData::Datum<bool>>;
    using TimerPtr = std::shared_ptr<CoreData::ITimer>;

    // Takes over the sensor's change handler and both timers' handlers. Writes
    // nothing and leaves the timers as they are.
    LowMaterialStateMachine(BoolItem sensor, BoolItem warning, TimerPtr setTimer, TimerPtr clearTimer);
    LowMaterialStateMachine(const LowMaterialStateMachine&) = delete;
    LowMaterialStateMachine& operator=(const LowMaterialStateMachine&) = delete;
    // Takes its handlers off the sensor and the timers, which may outlive it.
    ~LowMaterialStateMachine();

    // Enables the watch with the sensor's reading, unless "LowMaterialAction" is 0.
    void Start();
    // Disables the watch: back to the cleared state, warning off.
    void Stop();
    // The warning is on and "LowMaterialAction" is 2 (warn without totals).
    bool SuppressesTotals();

    // The current state's name ("LowMatCleared", ...), for logs and tests.
    const char* StateName() const;

private:
    friend class LowMaterialState;

    void OnSetTimer();
    void OnClearTimer();
    void OnSensor(bool low);

    const LowMaterialState* m_State;
    BoolItem m_Sensor;
    BoolItem m_Warning;
    std::shared_ptr<CoreData::Datum<int>> m_Action;
    TimerPtr m_SetTimer;
    TimerPtr m_ClearTimer;
};
