/*
 * Collects the "Implement" children of the section and drives their passes. Build declares the
 * feature items, runs every implement's module pass, then builds each implement in document order,
 * each inside its own Shielded call.
 */
#include "XML/Parsers/Implements/ImplementsXML.h"

#include "XML/Parsers/ElementReading.h"
#include "XML/Parsers/Implements/ApplicationXML.h"
#include "XML/Parsers/Implements/ImplementXML.h"

namespace XML {

ImplementsXML::ImplementsXML() : XMLContainer("Implements") {}

ImplementsXML::~ImplementsXML() = default;

bool ImplementsXML::PopulateFromXML(const xmlNode* node)
{
    // A child that no Implement parser accepts is dropped without a log.
    ForEachChildElement(node, [this](const xmlNode* child) {
        std::shared_ptr<ImplementXML> implement;
        if (OfferTo<ImplementXML>(child, implement))
            m_Implements.push_back(implement);
    });
    // True regardless of how the children parsed.
    return true;
}

void ImplementsXML::Build(SystemBehaviorList*, SystemModuleList* modules)
{
    // No other component declares the feature items; without them the build could not
    // look them up.
    ApplicationXML::DeclareFeatureItems();
    // The behaviour list is not used by Build, and no behaviours are created here.
    BuildModules(modules, "", true);
    for (const auto& implement : m_Implements)
        implement->Shielded([&] { implement->BuildImplement(modules); });
}

void ImplementsXML::BuildModules(SystemModuleList* modules, std::string, bool local)
{
    // Every implement starts from an empty prefix, whatever prefix was received.
    for (const auto& implement : m_Implements)
        implement->Shielded([&] { implement->BuildModules(modules, "", local); });
}

void ImplementsXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    for (const auto& implement : m_Implements)
        implement->Shielded([&] { implement->UpdateBehaviors(behaviours, prefix, local); });
}

} // namespace XML
