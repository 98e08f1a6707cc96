/*
 * Collects the "J1939Status" children of the "Truck" section and drives their passes. Build runs
 * the module pass first, then lets each status add its behaviours, each inside its own Shielded
 * call.
 */
#include "XML/Parsers/J1939XML.h"

#include "XML/Parsers/Attributes.h"
#include "XML/Parsers/J1939StatusXML.h"
#include "kit/Log.h"

namespace XML {

J1939XML::J1939XML() : XMLContainer("Truck") {}

J1939XML::~J1939XML() = default;

bool J1939XML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    // Each child is offered to the status list, and any other element fails the parse.
    ForEachChildElement(node, [&](const xmlNode* child) {
        if (TakeInto(m_Statuses, child))
            return;
        kit::Log::Error("J1939XML: Unknown Type in XML File: %s:LINE %i", NameOf(child), LineOf(child));
        result = false;
    });
    return result;
}

void J1939XML::Build(SystemBehaviorList* behaviours, SystemModuleList* modules)
{
    // The empty prefix and local true are passed on, and the statuses ignore both.
    BuildModules(modules, "", true);
    for (const auto& status : m_Statuses)
        status->Shielded([&] { status->BuildBehaviors(behaviours); });
}

void J1939XML::BuildModules(SystemModuleList* modules, std::string, bool local)
{
    // Every status starts from an empty prefix, whatever prefix was received.
    for (const auto& status : m_Statuses)
        status->Shielded([&] { status->BuildModules(modules, "", local); });
}

void J1939XML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    for (const auto& status : m_Statuses)
        status->Shielded([&] { status->UpdateBehaviors(behaviours, prefix, local); });
}

} // namespace XML
