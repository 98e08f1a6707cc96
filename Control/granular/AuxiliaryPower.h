#pragma once

#include "CoreData/Conditions/ICondition.h"
#include "CoreData/Datum.h"
#include "CoreData/ITimer.h"

#include <memory>

// Drives an attached implement through the auger's outputs: while
// "Config_AuxiliaryPowerEnabled" and "AuxiliaryPowerActive" hold, no calibration
// runs ("InCalibration") and the auger is in control state 12, it ramps
// "AugerGenericPercent" towards "AuxiliaryPowerSet_percent" every 100 ms, at a
// step per tick set by "Config_AuxiliaryPowerRampTime_s". "AuxPowerOutputActive"
// holds while that mode runs with a percentage above 0.
//
// Everything happens in condition, item and timer handlers; nobody calls it after
// construction. Every item must exist in the data store; a missing one fails the
// constructor with Factory::InvalidName.
class AuxiliaryPower {
public:
    static constexpr int TickMs = 100;

    // Takes the ramp timer over (any repeating timer; the period becomes 100 ms)
    // and leaves it off. Evaluates nothing and writes nothing.
    explicit AuxiliaryPower(std::shared_ptr<CoreData::ITimer> timer);
    AuxiliaryPower(const AuxiliaryPower&) = delete;
    AuxiliaryPower& operator=(const AuxiliaryPower&) = delete;
    // Takes its handlers off the timer and its slots off the conditions.
    ~AuxiliaryPower();

    // Percent added per tick.
    int Step() const { return step; }

    // The percent per tick for a ramp time in seconds at this tick: the whole ramp
    // at once for 0 s or less, otherwise 100 / ticks of the ramp, at least 1.
    static int StepFor(int rampSeconds, int tickMs);

private:
    void UpdateTimer();
    void OnAugerStateChanged();
    void OnTick();
    void UpdateStepSize();

    std::shared_ptr<CoreData::ITimer> timer;
    CoreData::ConditionPtr enabledCondition;
    CoreData::ConditionPtr augerStateCondition;
    CoreData::ConditionPtr outputCondition;
    std::shared_ptr<CoreData::Datum<bool>> outputActive;
    std::shared_ptr<CoreData::Datum<int>> setPercent;
    std::shared_ptr<CoreData::Datum<int>> genericPercent;
    std::shared_ptr<CoreData::Datum<int>> rampTime;
    int step = 0;
    boost::signals2::scoped_connection enabledLink;
    boost::signals2::scoped_connection stateLink;
    boost::signals2::scoped_connection outputLink;
};
