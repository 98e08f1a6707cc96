/*
 * NOT gate: writes the negation of a single input through Guarded whenever the input changes.
 */
#include "behaviours/Not.h"

#include "behaviours/BehaviorVisitor.h"
#include "behaviours/InputBinding.h"

Not::Not(std::uint8_t number) : LogicGate("NOT", number) {}

void Not::SetInput(const std::string& name, bool local)
{
    auto input = AcquireInput<bool>(name, local);
    input->changed = [this](CoreData::Datum<bool>&, const bool& value) { OnInputChanged(value); };
    m_Input = std::move(input);
    // Writes at once, so the output follows the newly bound input rather than the earlier one.
    OnInputChanged(m_Input->Read());
}

void Not::OnInputChanged(bool value)
{
    // Going through Guarded stops a NOT inside an unsettling loop after MaxNesting nested writes.
    Guarded([this, value] { m_Output->Write(!value); });
}

void Not::Accept(BehaviorVisitor& visitor)
{
    visitor.VisitNot(*this);
}
