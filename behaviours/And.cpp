/*
 * An AND gate built on MultiInputGate, reached by visitors through VisitAnd.
 */
#include "behaviours/And.h"

#include "behaviours/BehaviorVisitor.h"

And::And(std::uint8_t number) : MultiInputGate("AND", number, false) {}

void And::Accept(BehaviorVisitor& visitor)
{
    visitor.VisitAnd(*this);
}
