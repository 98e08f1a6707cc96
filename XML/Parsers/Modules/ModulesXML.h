#pragma once

#include "XML/XMLContainer.h"

#include <array>
#include <cstddef>
#include <list>
#include <memory>

namespace XML {

class HubXML;

// The "Modules" section: one parser per module element. The hub parser always exists
// and gathers the children of every "Hub" element; the other module elements get a
// parser each, kept per kind in document order. The kinds build in the order of
// ModuleKinds, not in file order.
class ModulesXML : public XMLContainer {
public:
    using Maker = std::shared_ptr<XMLParser> (*)();
    struct ModuleKind {
        const char* element;
        Maker make; // null for a kind this program does not read yet
    };

    static constexpr std::size_t KindCount = 7;
    // The module elements after the hub, in the order they are matched and built.
    static const std::array<ModuleKind, KindCount> ModuleKinds;

    ModulesXML();
    ~ModulesXML();

    // Every child element to the parser of its kind; an element of no known kind is
    // logged with its line and makes the result false.
    bool PopulateFromXML(const xmlNode* node) override;
    // Module pass, then behaviour-creation pass, of the hub, then of each kind's
    // parsers in document order, each parser's two passes before the next parser.
    void Build(SystemBehaviorList* behaviours, SystemModuleList* modules) override;
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;

    const std::shared_ptr<HubXML>& GetHub() const { return m_Hub; }
    // The parsers of the kind at the index of ModuleKinds.
    const std::list<std::shared_ptr<XMLParser>>& GetModules(std::size_t kind) const { return m_Modules.at(kind); }

private:
    // The hub's parser, then every other, in build order.
    template <typename Pass>
    void ForEachModule(Pass&& pass);

    std::shared_ptr<HubXML> m_Hub;
    std::array<std::list<std::shared_ptr<XMLParser>>, KindCount> m_Modules;
};

} // namespace XML
