/*
 * Reads the "Modules" section into one parser per module element and drives the build passes over
 * them. PopulateFromXML sends each child either to the hub parser or to a new parser made through
 * the ModuleKinds table, stored in the list at that kind's index. ForEachModule then walks the hub
 * first and the kind lists in table order, so build order follows the table rather than the file.
 * Each pass on a parser runs inside that parser's Shielded call.
 */
#include "XML/Parsers/Modules/ModulesXML.h"

#include "XML/Parsers/Attributes.h"
#include "XML/Parsers/Modules/HubXML.h"
#include "XML/Parsers/Modules/OxvelXML.h"
#include "XML/Parsers/Modules/RX27_XML.h"
#include "XML/Parsers/Modules/TZLR_XML.h"
#include "XML/Parsers/Modules/TenPortXML.h"
#include "XML/Parsers/Modules/TwentyPortXML.h"
#include "XML/Parsers/Modules/VarkstellSingleXML.h"
#include "XML/Parsers/Modules/WQE_XML.h"
#include "kit/Log.h"

#include <cstring>

namespace XML {

namespace {

// Instantiated once per parser type; as a non-capturing function it converts to Maker, so the
// table holds plain function pointers.
template <typename Parser>
std::shared_ptr<XMLParser> Make()
{
    return std::make_shared<Parser>();
}

} // namespace

const std::array<ModulesXML::ModuleKind, ModulesXML::KindCount> ModulesXML::ModuleKinds{{
    {"VarkstellSingle", Make<VarkstellSingleXML>},
    {"WQE", Make<WQE_XML>},
    {"Oxvel", Make<OxvelXML>},
    {"RX27", Make<RX27_XML>},
    {"TZLR", Make<TZLR_XML>},
    {"TwentyPort", Make<TwentyPortXML>},
    {"TenPort", Make<TenPortXML>},
}};

ModulesXML::ModulesXML() : XMLContainer("Modules"), m_Hub(std::make_shared<HubXML>()) {}

ModulesXML::~ModulesXML() = default;

bool ModulesXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    ForEachChildElement(node, [&](const xmlNode* child) {
        // The hub is tested before the table, so a hub element never reaches the kind lookup and
        // every hub element feeds the same parser.
        if (m_Hub->Matches(child)) {
            PopulateChild(*m_Hub, child);
            return;
        }
        for (std::size_t kind = 0; kind < KindCount; ++kind) {
            // A kind with a null maker is skipped, so its element falls through to the
            // unknown-type error; names compare exactly and case-sensitively.
            if (!ModuleKinds[kind].make || std::strcmp(NameOf(child), ModuleKinds[kind].element) != 0)
                continue;
            std::shared_ptr<XMLParser> module = ModuleKinds[kind].make();
            PopulateChild(*module, child);
            m_Modules[kind].push_back(std::move(module));
            return;
        }
        kit::Log::Error("ModulesXML: Unknown Type in XML File: %s:LINE %i", NameOf(child), LineOf(child));
        // The error only marks the result; the remaining children are still read.
        result = false;
    });
    return result;
}

template <typename Pass>
void ModulesXML::ForEachModule(Pass&& pass)
{
    m_Hub->Shielded([&] { pass(*m_Hub); });
    for (const auto& kind : m_Modules)
        for (const auto& module : kind)
            module->Shielded([&] { pass(*module); });
}

void ModulesXML::Build(SystemBehaviorList* behaviours, SystemModuleList* modules)
{
    ForEachModule([&](XMLParser& module) {
        module.BuildModules(modules, "", true);
        module.BuildBehaviors(behaviours);
    });
}

void ModulesXML::BuildModules(SystemModuleList* modules, std::string, bool local)
{
    ForEachModule([&](XMLParser& module) { module.BuildModules(modules, "", local); });
}

void ModulesXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    ForEachModule([&](XMLParser& module) { module.UpdateBehaviors(behaviours, prefix, local); });
}

} // namespace XML
