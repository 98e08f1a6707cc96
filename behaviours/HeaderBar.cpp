/*
 * Header bar wiring: the number names the declared output, AddInput forwards the bound input to
 * it, and Accept dispatches to VisitHeaderBar.
 */
#include "behaviours/HeaderBar.h"

#include "behaviours/BehaviorVisitor.h"

HeaderBar::HeaderBar(std::uint8_t number)
    : m_Number(number), m_Forward(CoreData::WriteCachedDatum<bool>::Declare("XMLWarning_" + std::to_string(number), false))
{
}

void HeaderBar::AddInput(const std::string& name, bool local)
{
    m_Forward.SetInput(name, local);
}

void HeaderBar::Accept(BehaviorVisitor& visitor)
{
    visitor.VisitHeaderBar(*this);
}
