#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>

class SystemBehaviorList;
class SystemModuleList;

namespace XML {

class GenericInputUsageXML;
class ValveOutputXML;

// The two children of a named signal (a spreader status or state, an implement's
// active or inactive signal): at most one valve output, driven by the signal with a
// fixed usage code, and at most one generic input element, fed with the signal. A later
// child of a kind replaces the earlier one.
class SignalChildren {
public:
    explicit SignalChildren(int valveUsage);
    ~SignalChildren();
    SignalChildren(const SignalChildren&) = delete;
    SignalChildren& operator=(const SignalChildren&) = delete;

    // Populates and keeps the child when it is a valve output or, failing that, a
    // generic input element; false (nothing kept) when it is neither.
    bool Take(const xmlNode* child);

    // The module pass: the input's, then the valve output's with the usage code.
    void BuildModules(SystemModuleList* modules, const std::string& name, bool local);
    // The link pass of the input.
    void UpdateBehaviors(SystemBehaviorList* behaviours, const std::string& name, bool local);

    bool Empty() const { return !m_Input && !m_Valve; }
    const std::shared_ptr<ValveOutputXML>& Valve() const { return m_Valve; }
    const std::shared_ptr<GenericInputUsageXML>& Input() const { return m_Input; }

private:
    const int m_ValveUsage;
    std::shared_ptr<ValveOutputXML> m_Valve;
    std::shared_ptr<GenericInputUsageXML> m_Input;
};

} // namespace XML
