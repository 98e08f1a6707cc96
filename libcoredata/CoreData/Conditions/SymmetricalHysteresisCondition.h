#pragma once

#include "CoreData/Conditions/ICondition.h"
#include "CoreData/ITimer.h"

#include <memory>
#include <string>

namespace CoreData {

// A time-debounced copy of its input: the value follows the input only after the
// input has held the other value for one full period of the timer, in both
// directions. Shorter pulses never reach the listeners. Emits only when its value
// flips, at the end of a period.
//
// The condition owns the timer (hand over a new one and keep no copy); the period
// is the timer's interval. Built with an input that is already true, the
// condition becomes true one period later.
class SymmetricalHysteresisCondition : public ICondition {
public:
    SymmetricalHysteresisCondition(const ConditionPtr& input, const std::shared_ptr<ITimer>& timer);
    // Stops a running period and detaches from the timer first.
    ~SymmetricalHysteresisCondition() override;

    // The debounced value; reads nothing.
    bool Evaluate() override;

    void OnInputChanged();
    void OnTimerExpired();

private:
    void Detach();

    bool state = false;
    bool pending = false;
    boost::signals2::scoped_connection connection;
    ConditionPtr input;
    std::shared_ptr<ITimer> timer;
};

ConditionPtr MakeHysteresisCondition(const ConditionPtr& input, const std::shared_ptr<ITimer>& timer);
// Over the in-process bool item of the name.
ConditionPtr MakeLocalDatumHysteresisCondition(const std::string& name, const std::shared_ptr<ITimer>& timer);

} // namespace CoreData
