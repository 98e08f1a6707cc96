/*
 * Finds which of 22 registered usage kinds an element is and delegates to a parser of that kind.
 * Makers and one prototype per kind live in a static table indexed like UsageElements; Matches
 * asks the prototypes, so RegisterKind must run before reading. The populated parser gets the
 * signal's prefix and local flag unchanged.
 */
#include "XML/Parsers/GenericInputUsageXML.h"

#include "kit/Log.h"

#include <stdexcept>

namespace XML {

const std::array<const char*, GenericInputUsageXML::KindCount> GenericInputUsageXML::UsageElements{{
    "AutoRecallActivation", "AutoRecallEnable", "ComboEnable",    "FloatCancel",     "FloatEnable",
    "FunctionLimit",        "HubOutput",        "ChainEnable",    "JoystickEnable",  "PanicEnable",
    "SwitchEnable",         "JoystickOverride", "AndInput",       "NotInput",        "OrInput",
    "SplitterInput",        "Camera",           "GeneralWarning", "HeaderBarInput",  "SpreaderDigital",
    "SpreaderFeature",      "SpreaderWarning",
}};

namespace {

struct Kinds {
    // Slot i of both arrays belongs to UsageElements[i].
    std::array<GenericInputUsageXML::Maker, GenericInputUsageXML::KindCount> makers;
    // Used only for Matches; a new parser from the maker is populated each time.
    std::array<std::shared_ptr<XMLParser>, GenericInputUsageXML::KindCount> prototypes;
};

// Lives until the program ends.
Kinds& RegisteredKinds()
{
    static Kinds kinds;
    return kinds;
}

// The index of the first registered kind that accepts the node, or KindCount.
std::size_t FindKind(const xmlNode* node)
{
    const Kinds& kinds = RegisteredKinds();
    for (std::size_t i = 0; i < GenericInputUsageXML::KindCount; ++i)
        if (kinds.prototypes[i] && kinds.prototypes[i]->Matches(node))
            return i;
    return GenericInputUsageXML::KindCount;
}

} // namespace

GenericInputUsageXML::Maker GenericInputUsageXML::RegisterKind(const std::string& element, Maker make)
{
    for (std::size_t i = 0; i < KindCount; ++i) {
        if (element != UsageElements[i])
            continue;
        Kinds& kinds = RegisteredKinds();
        // The prototype is made before the swap, from the new maker; an empty maker clears the
        // slot so Matches no longer sees the kind.
        kinds.prototypes[i] = make ? make() : nullptr;
        std::swap(kinds.makers[i], make);
        return make;
    }
    throw std::invalid_argument("GenericInputUsageXML: not a usage element: " + element);
}

bool GenericInputUsageXML::Matches(const xmlNode* node) const { return FindKind(node) < KindCount; }

bool GenericInputUsageXML::PopulateFromXML(const xmlNode* node)
{
    // Finding the kind again here, not trusting Matches, keeps an unknown node from indexing an
    // empty maker.
    const std::size_t kind = FindKind(node);
    if (kind == KindCount) {
        kit::Log::Error("Generic input unknown tag: %s  LINE: %i", node ? reinterpret_cast<const char*>(node->name) : "",
                        node ? static_cast<int>(xmlGetLineNo(node)) : 0);
        // An unknown node is only logged, so it never fails the parse.
        return true;
    }
    std::shared_ptr<XMLParser> usage = RegisteredKinds().makers[kind]();
    // The same node is handed on, since this element is itself the usage element.
    PopulateChild(*usage, node);
    m_Usage = usage;
    return true;
}

void GenericInputUsageXML::BuildModules(SystemModuleList* modules, std::string prefix, bool local)
{
    if (m_Usage)
        m_Usage->Shielded([&] { m_Usage->BuildModules(modules, prefix, local); });
}

void GenericInputUsageXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    if (m_Usage)
        m_Usage->Shielded([&] { m_Usage->UpdateBehaviors(behaviours, prefix, local); });
}

} // namespace XML
