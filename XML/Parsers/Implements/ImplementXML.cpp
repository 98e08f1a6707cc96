/*
 * Reads one implement's Name and Number and its child elements: the active and inactive signals,
 * the applications and the active modules. The module and link passes forward to those children
 * under the implement's own prefix, each inside its own Shielded call. BuildImplement runs after
 * every module pass. It matches each active-module entry against the modules already in the list,
 * gathers the feature items of the applications and passes the resulting Implement to the
 * supervisor found in the parse context.
 */
#include "XML/Parsers/Implements/ImplementXML.h"

#include "Control/supervision/Implement.h"
#include "Control/supervision/ImplementSupervisor.h"
#include "modules/SystemModuleList.h"
#include "XML/ParseContext.h"
#include "XML/Parsers/ElementReading.h"
#include "XML/Parsers/Implements/ActiveSignalXML.h"
#include "XML/Parsers/Implements/ApplicationXML.h"
#include "XML/Parsers/Implements/ImplementModuleXML.h"
#include "kit/Log.h"

namespace XML {

ImplementXML::ImplementXML() : SingleXMLParser("Implement") {}

ImplementXML::~ImplementXML() = default;

// Example: Number 3 gives "Implement3". The unsigned char is promoted to int, so it is printed as
// a decimal number.
std::string ImplementXML::GetPrefix() const { return "Implement" + std::to_string(m_Number); }

bool ImplementXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        if (IsNamed(attribute, "Name"))
            result = ReadText(attribute, m_Name, XML_REPORT_SITE, PropertyFailure("Name")) && result;
        else if (IsNamed(attribute, "Number"))
            result = ReadByte(attribute, m_Number, XML_REPORT_SITE, PropertyFailure("Number")) && result;
    }
    ForEachChildElement(node, [&](const xmlNode* child) {
        // Each child is offered to the parsers in this order, and the first that accepts it ends
        // the check.
        if (OfferTo<ActiveSignalXML>(child, m_ActiveSignal) || TakeInto(m_Applications, child) ||
            TakeInto(m_Modules, child) || OfferTo<InactiveSignalXML>(child, m_InactiveSignal))
            return;
        kit::Log::Error("Implement - Unknown child tag: %s LINE: %i", NameOf(child), LineOf(child));
        result = false;
    });
    return result;
}

void ImplementXML::BuildModules(SystemModuleList* modules, std::string prefix, bool local)
{
    // The prefix for all children is derived once from the received prefix by ChildPrefix.
    const std::string own = ChildPrefix(prefix);
    for (const auto& module : m_Modules)
        module->Shielded([&] { module->BuildModules(modules, own, local); });
    if (m_ActiveSignal)
        m_ActiveSignal->Shielded([&] { m_ActiveSignal->BuildModules(modules, own, local); });
    if (m_InactiveSignal)
        m_InactiveSignal->Shielded([&] { m_InactiveSignal->BuildModules(modules, own, local); });
}

void ImplementXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    const std::string own = ChildPrefix(prefix);
    if (m_ActiveSignal)
        m_ActiveSignal->Shielded([&] { m_ActiveSignal->UpdateBehaviors(behaviours, own, local); });
    if (m_InactiveSignal)
        m_InactiveSignal->Shielded([&] { m_InactiveSignal->UpdateBehaviors(behaviours, own, local); });
}

void ImplementXML::BuildImplement(SystemModuleList* modules)
{
    auto implement = std::make_shared<Implement>(m_Name, m_Number);
    // A module joins when both part and module number match. An entry with no match adds nothing,
    // and a module named by two entries is added twice.
    for (const auto& wanted : m_Modules)
        for (const auto& module : modules->Modules())
            if (module->GetPartNumber() == wanted->GetPart() && module->GetModuleNumber() == wanted->GetModule())
                implement->AddModule(module);
    // An application whose Feature is in neither table adds nothing.
    for (const auto& application : m_Applications) {
        if (application->IsFlagFeature())
            implement->AddFlagItem(application->GetFlagItem());
        if (application->IsValueFeature()) {
            auto [item, value] = application->GetValueItem();
            implement->AddValueItem(item, value);
        }
    }
    // The items were already gathered above, so the contains items are written true even when the
    // implement is dropped here.
    const ParseContext* services = Context();
    if (!services || !services->implements) {
        kit::Log::Error("ImplementSupervisor missing: implement %i not built", static_cast<int>(m_Number));
        return;
    }
    services->implements->AddImplement(implement);
}

} // namespace XML
