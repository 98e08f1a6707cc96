/*
 * Debounces a condition with a timer. An input that differs from the reported state starts one
 * timer period, a return to the state cancels the period, and expiry flips the state and emits.
 * The pending flag keeps repeated changes in the same direction from restarting the period.
 */
#include "CoreData/Conditions/SymmetricalHysteresisCondition.h"

#include "CoreData/Conditions/ConditionBuilders.h"

namespace CoreData {

SymmetricalHysteresisCondition::SymmetricalHysteresisCondition(const ConditionPtr& input,
                                                               const std::shared_ptr<ITimer>& timer)
    : input(input), timer(timer)
{
    connection = input->Changed.connect([this](bool) { OnInputChanged(); });
    timer->SetEnabled(false);
    timer->handler = [this](ITimer&) { OnTimerExpired(); };
    try {
        // This first check starts a period for an input that is already true. If it throws, the
        // timer handler is detached before rethrowing, since a destructor does not run for a
        // constructor that throws.
        OnInputChanged();
    } catch (...) {
        Detach();
        throw;
    }
}

SymmetricalHysteresisCondition::~SymmetricalHysteresisCondition()
{
    Detach();
}

void SymmetricalHysteresisCondition::Detach()
{
    // The timer may outlive this object for a moment (or longer, should anybody
    // hold a copy): it must never fire into it.
    timer->SetEnabled(false);
    timer->handler = nullptr;
}

bool SymmetricalHysteresisCondition::Evaluate()
{
    return state;
}

void SymmetricalHysteresisCondition::OnInputChanged()
{
    const bool value = input->Evaluate();
    if (value != state && !pending) {
        timer->SetEnabled(true);
        pending = true;
    } else if (value == state && pending) {
        timer->SetEnabled(false);
        pending = false;
    }
}

void SymmetricalHysteresisCondition::OnTimerExpired()
{
    timer->SetEnabled(false);
    pending = false;
    // Toggling suffices, because a period runs only while the input differs from state.
    state = !state;
    Changed(Evaluate());
}

ConditionPtr MakeHysteresisCondition(const ConditionPtr& input, const std::shared_ptr<ITimer>& timer)
{
    return std::make_shared<SymmetricalHysteresisCondition>(input, timer);
}

ConditionPtr MakeLocalDatumHysteresisCondition(const std::string& name, const std::shared_ptr<ITimer>& timer)
{
    return MakeHysteresisCondition(MakeLocalDatumConditionByName(name), timer);
}

} // namespace CoreData
