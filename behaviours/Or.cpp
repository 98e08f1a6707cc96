/*
 * OR gate: a MultiInputGate with true as the dominant value.
 */
#include "behaviours/Or.h"

#include "behaviours/BehaviorVisitor.h"

Or::Or(std::uint8_t number) : MultiInputGate("OR", number, true) {}

void Or::Accept(BehaviorVisitor& visitor)
{
    visitor.VisitOr(*this);
}
