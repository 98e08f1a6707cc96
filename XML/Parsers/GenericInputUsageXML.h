#pragma once

#include "XML/XMLParser.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace XML {

// The child of a signal element that says what the signal is used for: an input of a
// gate, of a joystick function's enable or override, of a warning, feature or camera,
// or the value of a hub output. It recognises the usage elements and hands the
// signal's data-item name and local flag, unchanged, to the parser of the one it finds.
//
// The parser of each usage kind is registered by the code that builds it, so this one
// knows none of them; kinds are tried in the fixed order of UsageElements whatever the
// order of registration. An element of a kind nobody registered is not a usage element.
class GenericInputUsageXML : public XMLParser {
public:
    using Maker = std::function<std::shared_ptr<XMLParser>()>;

    static constexpr std::size_t KindCount = 22;
    // The usage element names, in the order they are tried.
    static const std::array<const char*, KindCount> UsageElements;

    // Registers the maker of the parser of one usage element and returns the maker it
    // replaces (empty when none); an empty maker removes the kind. One parser made
    // now stays as the kind's prototype, so that Matches never allocates. Throws
    // std::invalid_argument for a name that is not a usage element.
    static Maker RegisterKind(const std::string& element, Maker make);

    GenericInputUsageXML() = default;

    // True when a registered kind accepts the node.
    bool Matches(const xmlNode* node) const override;
    // Creates and populates the usage parser of the node, replacing an earlier one; a
    // node of no registered kind is logged and leaves the earlier one. Always true.
    bool PopulateFromXML(const xmlNode* node) override;
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;

    const std::shared_ptr<XMLParser>& GetUsage() const { return m_Usage; }

private:
    std::shared_ptr<XMLParser> m_Usage;
};

} // namespace XML
