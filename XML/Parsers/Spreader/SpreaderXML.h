#pragma once

#include "XML/XMLContainer.h"

#include <list>
#include <memory>

namespace XML {

class HeaderBarXML;
class SpreaderFeedbackChainXML;
class SpreaderOutputXML;
class SpreaderStateXML;
class SpreaderStatusXML;

// The "Spreader" section: which valve outputs carry the spreading functions' duties,
// which chains forward them, which status and state items drive outputs and inputs,
// which header bars exist and where the controllers take their feedback from. Every
// element names its own items; the prefix and flag of the passes are not used. Several
// sections add to the one set of lists.
class SpreaderXML : public XMLContainer {
public:
    // Also registers the behaviour usage elements with the generic input usage.
    SpreaderXML();
    ~SpreaderXML();

    // An unknown child is logged and gives false; the others are still read.
    bool PopulateFromXML(const xmlNode* node) override;
    // The module pass (outputs, states, statuses), then the behaviours: header bars
    // first, so that they exist before any chain, then the outputs' chains.
    void Build(SystemBehaviorList* behaviours, SystemModuleList* modules) override;
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;

    const std::list<std::shared_ptr<HeaderBarXML>>& GetHeaderBars() const { return m_HeaderBars; }
    const std::list<std::shared_ptr<SpreaderFeedbackChainXML>>& GetFeedbackChains() const { return m_FeedbackChains; }
    const std::list<std::shared_ptr<SpreaderOutputXML>>& GetOutputs() const { return m_Outputs; }
    const std::list<std::shared_ptr<SpreaderStateXML>>& GetStates() const { return m_States; }
    const std::list<std::shared_ptr<SpreaderStatusXML>>& GetStatuses() const { return m_Statuses; }

private:
    std::list<std::shared_ptr<HeaderBarXML>> m_HeaderBars;
    std::list<std::shared_ptr<SpreaderFeedbackChainXML>> m_FeedbackChains;
    std::list<std::shared_ptr<SpreaderOutputXML>> m_Outputs;
    std::list<std::shared_ptr<SpreaderStateXML>> m_States;
    std::list<std::shared_ptr<SpreaderStatusXML>> m_Statuses;
};

} // namespace XML
