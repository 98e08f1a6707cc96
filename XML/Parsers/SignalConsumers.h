#pragma once

#include "modules/OutputUsage.h"

#include <libxml/tree.h>

#include <list>
#include <memory>
#include <string>

class SystemBehaviorList;
class SystemModuleList;
class XMLParser;

namespace XML {

class GenericInputUsageXML;
class ValveOutputXML;

// The children of an element that stands for an on/off signal (a module input, a gate,
// a vehicle status) and say what the signal drives: generic input elements and valve
// outputs. They receive the signal's data-item name and local flag in the passes; a
// valve output below a signal switches its port (usage Switch unless told otherwise).
class SignalConsumers {
public:
    // With keepAll every consumer is kept, else only the last of each of the two kinds.
    // valveUsage: the OutputUsage code the valve outputs get.
    explicit SignalConsumers(bool keepAll = false, int valveUsage = OutputUsage_Switch);
    ~SignalConsumers();
    SignalConsumers(const SignalConsumers&) = delete;
    SignalConsumers& operator=(const SignalConsumers&) = delete;

    // Populates (as the owner's child) and keeps the child when it is a valve output
    // or, failing that, a generic input element; false (and nothing kept) when it is
    // neither.
    bool Take(const XMLParser& owner, const xmlNode* child);

    // The module pass: every generic input, then every valve output with its usage.
    void BuildModules(SystemModuleList* modules, const std::string& name, bool local);
    // The link pass of the generic inputs; valve outputs have none.
    void UpdateBehaviors(SystemBehaviorList* behaviours, const std::string& name, bool local);

    bool Empty() const { return m_Usages.empty() && m_Valves.empty(); }
    const std::list<std::shared_ptr<GenericInputUsageXML>>& Usages() const { return m_Usages; }
    const std::list<std::shared_ptr<ValveOutputXML>>& Valves() const { return m_Valves; }

private:
    const bool m_KeepAll;
    const int m_ValveUsage;
    std::list<std::shared_ptr<GenericInputUsageXML>> m_Usages;
    std::list<std::shared_ptr<ValveOutputXML>> m_Valves;
};

} // namespace XML
