/*
 * Parses a "MovementActive" element's children into signal consumers, then builds them under the
 * function's "_Moving" name. BuildModules handles the generic inputs and the valves separately so
 * that each valve can be set to on/off usage first.
 */
#include "XML/Parsers/Modules/Joystick/MovementActiveXML.h"

#include "XML/Parsers/Attributes.h"
#include "XML/Parsers/GenericInputUsageXML.h"
#include "XML/Parsers/ValveOutputXML.h"
#include "kit/Log.h"
#include "modules/OutputUsage.h"

namespace XML {

MovementActiveXML::MovementActiveXML() : SingleXMLParser("MovementActive") {}

bool MovementActiveXML::PopulateFromXML(const xmlNode* node)
{
    ForEachChildElement(node, [&](const xmlNode* child) {
        // An unknown child is only logged; the result stays true.
        if (!m_Consumers.Take(*this, child))
            kit::Log::Error("MovementActive unknown child tag: %s  LINE: %i", NameOf(child), LineOf(child));
    });
    return true;
}

void MovementActiveXML::BuildModules(SystemModuleList* modules, std::string prefix, bool local)
{
    // As a signal's consumers, but the valve output is switched as an on/off output.
    const std::string name = ChildPrefix(prefix);
    for (const auto& input : m_Consumers.Usages())
        input->BuildModules(modules, name, local);
    for (const auto& valve : m_Consumers.Valves()) {
        // The usage is set before the valve builds its modules.
        valve->SetUsage(OutputUsage_OnOff);
        valve->Shielded([&] { valve->BuildModules(modules, name, local); });
    }
}

void MovementActiveXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    // Both kinds of consumer are updated together here, with no usage change.
    m_Consumers.UpdateBehaviors(behaviours, ChildPrefix(prefix), local);
}

} // namespace XML
