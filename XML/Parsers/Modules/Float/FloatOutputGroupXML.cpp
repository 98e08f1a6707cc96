/*
 * Holds one float output group. The constructor stores the suffix, the input flag and the error
 * format, and sets up a SignalConsumers with keepsAll and the usage. Each pass hands that list the
 * prefix extended by ChildPrefix.
 */
#include "XML/Parsers/Modules/Float/FloatOutputGroupXML.h"

#include "XML/Parsers/Attributes.h"
#include "XML/Parsers/ValveOutputXML.h"
#include "kit/Log.h"

namespace XML {

FloatOutputGroupXML::FloatOutputGroupXML(const std::string& element, const std::string& suffix, OutputUsage usage,
                                         bool takesInputs, bool keepsAll, const char* unknownChildFormat)
    : SingleXMLParser(element), m_Suffix(suffix), m_TakesInputs(takesInputs), m_UnknownChildFormat(unknownChildFormat),
      m_Consumers(keepsAll, usage)
{
}

FloatOutputGroupXML::~FloatOutputGroupXML() = default;

bool FloatOutputGroupXML::PopulateFromXML(const xmlNode* node)
{
    ForEachChildElement(node, [&](const xmlNode* child) {
        // When inputs are not taken, a temporary ValveOutputXML only tests the child's element;
        // when they are, Take alone decides, and only a refusal is logged.
        const bool accepted = m_TakesInputs || ValveOutputXML().Matches(child);
        if (!accepted || !m_Consumers.Take(*this, child))
            kit::Log::Error(m_UnknownChildFormat, NameOf(child), LineOf(child));
    });
    // Refused children are only logged, so the result is always true.
    return true;
}

void FloatOutputGroupXML::BuildModules(SystemModuleList* modules, std::string prefix, bool local)
{
    m_Consumers.BuildModules(modules, ChildPrefix(prefix), local);
}

void FloatOutputGroupXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    m_Consumers.UpdateBehaviors(behaviours, ChildPrefix(prefix), local);
}

} // namespace XML
