#pragma once

#include "XML/XMLContainer.h"

#include <list>
#include <memory>

namespace XML {

class AndXML;
class NotXML;
class OrXML;
class SplitterXML;

// The "Logic" section: numbered AND and OR gates, inverters and splitters. Every block
// becomes one gate in the behaviour list; the gates are built kind by kind (And, Or,
// Not, Splitter), each kind in document order.
class LogicXML : public XMLContainer {
public:
    LogicXML();
    ~LogicXML();

    // Every child element to a new block of its kind; an element of no kind is
    // logged with its line and makes the result false.
    bool PopulateFromXML(const xmlNode* node) override;
    // Each block's module pass, then its gate.
    void Build(SystemBehaviorList* behaviours, SystemModuleList* modules) override;
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;

    const std::list<std::shared_ptr<AndXML>>& GetAnds() const { return m_Ands; }
    const std::list<std::shared_ptr<NotXML>>& GetNots() const { return m_Nots; }
    const std::list<std::shared_ptr<OrXML>>& GetOrs() const { return m_Ors; }
    const std::list<std::shared_ptr<SplitterXML>>& GetSplitters() const { return m_Splitters; }

private:
    template <typename Pass>
    void ForEachBlock(Pass&& pass);

    std::list<std::shared_ptr<AndXML>> m_Ands;
    std::list<std::shared_ptr<NotXML>> m_Nots;
    std::list<std::shared_ptr<OrXML>> m_Ors;
    std::list<std::shared_ptr<SplitterXML>> m_Splitters;
};

} // namespace XML
