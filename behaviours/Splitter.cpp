/*
 * Splitter: copies its single input to its output, and the input's stuck companion to its own
 * stuck flag, through two forwarding bindings.
 */
#include "behaviours/Splitter.h"

#include "behaviours/BehaviorVisitor.h"

Splitter::Splitter(std::uint8_t number) : LogicGate("SPLITTER", number), m_Value(m_Output), m_Stuck(MakeStuckOutput()) {}

void Splitter::SetInput(const std::string& name, bool local)
{
    auto input = AcquireInput<bool>(name, local);
    // Declaring the companion with false creates it when it is absent. It is bound before the
    // value, so the stuck flag is written first.
    m_Stuck.Bind(CoreData::Factory::latest()->Declare<bool>(StuckCompanionName(name), false), true);
    m_Value.Bind(std::move(input), true);
}

void Splitter::Accept(BehaviorVisitor& visitor)
{
    visitor.VisitSplitter(*this);
}
