/*
 * Collects the valve outputs and generic input elements below an on/off signal, keeping either all
 * of them or only the last of each kind. It forwards the signal's item name and local flag to
 * them. Take decides the kind of each child. The module pass builds the inputs before the valve
 * outputs, and only the inputs take part in the link pass.
 */
#include "XML/Parsers/SignalConsumers.h"

#include "XML/Parsers/GenericInputUsageXML.h"
#include "XML/Parsers/ValveOutputXML.h"

namespace XML {

SignalConsumers::SignalConsumers(bool keepAll, int valveUsage) : m_KeepAll(keepAll), m_ValveUsage(valveUsage) {}

SignalConsumers::~SignalConsumers() = default;

namespace {

template <typename Parser>
void Keep(std::list<std::shared_ptr<Parser>>& list, std::shared_ptr<Parser> parser, bool keepAll)
{
    // Without keepAll the list is cleared first, so it holds at most one entry, the latest.
    if (!keepAll)
        list.clear();
    list.push_back(std::move(parser));
}

} // namespace

bool SignalConsumers::Take(const XMLParser& owner, const xmlNode* child)
{
    // Both candidate parsers are created before matching; only the one that matches is populated
    // and kept, and the valve output is checked first.
    auto valve = std::make_shared<ValveOutputXML>();
    auto usage = std::make_shared<GenericInputUsageXML>();
    if (valve->Matches(child)) {
        owner.PopulateChild(*valve, child);
        Keep(m_Valves, std::move(valve), m_KeepAll);
        return true;
    }
    if (usage->Matches(child)) {
        owner.PopulateChild(*usage, child);
        Keep(m_Usages, std::move(usage), m_KeepAll);
        return true;
    }
    return false;
}

void SignalConsumers::BuildModules(SystemModuleList* modules, const std::string& name, bool local)
{
    for (const auto& usage : m_Usages)
        usage->BuildModules(modules, name, local);
    for (const auto& valve : m_Valves) {
        // Each valve output gets the fixed usage code right before it builds its modules.
        valve->SetUsage(m_ValveUsage);
        valve->Shielded([&] { valve->BuildModules(modules, name, local); });
    }
}

void SignalConsumers::UpdateBehaviors(SystemBehaviorList* behaviours, const std::string& name, bool local)
{
    // Valve outputs are skipped because only generic inputs bind to behaviours.
    for (const auto& usage : m_Usages)
        usage->UpdateBehaviors(behaviours, name, local);
}

} // namespace XML
