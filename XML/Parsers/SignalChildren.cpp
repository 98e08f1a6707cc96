/*
 * Holds the single valve output and single generic input below a named signal and passes the
 * signal's name and local flag to them in the module and link passes.
 */
#include "XML/Parsers/SignalChildren.h"

#include "XML/Parsers/ElementReading.h"
#include "XML/Parsers/GenericInputUsageXML.h"
#include "XML/Parsers/ValveOutputXML.h"

namespace XML {

SignalChildren::SignalChildren(int valveUsage) : m_ValveUsage(valveUsage) {}

SignalChildren::~SignalChildren() = default;

bool SignalChildren::Take(const xmlNode* child)
{
    // A valve-output match ends the search, so the generic input is tried only when the child is
    // not a valve output.
    return OfferTo<ValveOutputXML>(child, m_Valve) || OfferTo<GenericInputUsageXML>(child, m_Input);
}

void SignalChildren::BuildModules(SystemModuleList* modules, const std::string& name, bool local)
{
    if (m_Input)
        m_Input->Shielded([&] { m_Input->BuildModules(modules, name, local); });
    if (m_Valve) {
        // The fixed usage code is set on the valve output just before its module pass.
        m_Valve->SetUsage(m_ValveUsage);
        m_Valve->Shielded([&] { m_Valve->BuildModules(modules, name, local); });
    }
}

void SignalChildren::UpdateBehaviors(SystemBehaviorList* behaviours, const std::string& name, bool local)
{
    // Only the generic input has a link pass here; the valve output is not visited.
    if (m_Input)
        m_Input->Shielded([&] { m_Input->UpdateBehaviors(behaviours, name, local); });
}

} // namespace XML
