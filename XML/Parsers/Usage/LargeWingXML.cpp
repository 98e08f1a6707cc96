/*
 * Creates one LargeWing behaviour over the raw range the input sets, and in the link pass visits
 * the behaviour list to give wings the input's item and the Type text. SetRange has to come before
 * BuildBehaviors; otherwise the wing is built over 0 to 0 with an empty unit.
 */
#include "XML/Parsers/Usage/LargeWingXML.h"

#include "behaviours/LargeWing.h"
#include "behaviours/SystemBehaviorList.h"
#include "XML/Parsers/ElementReading.h"

#include <memory>

namespace XML {

bool LargeWingXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    // A missing Type leaves m_Type empty; a failed read gives false.
    ForEachAttribute(node, "Type", [&](const xmlAttr* attribute) {
        if (!ReadText(attribute, m_Type, XML_REPORT_SITE, LineFailure(node, "Type")))
            result = false;
    });
    return result;
}

void LargeWingXML::SetRange(double minimum, double maximum, const std::string& unit)
{
    m_Minimum = minimum;
    m_Maximum = maximum;
    m_Unit = unit;
}

void LargeWingXML::BuildBehaviors(SystemBehaviorList* behaviours)
{
    behaviours->Add(std::make_shared<LargeWing>(m_Unit, m_Minimum, m_Maximum));
}

void LargeWingXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    m_Local = local;
    m_ItemName = prefix;
    behaviours->Accept(*this);
}

void LargeWingXML::VisitLargeWing(LargeWing& wing)
{
    // No matching is done: every large wing visited takes this input and type.
    wing.SetInput(m_ItemName, m_Local);
    wing.SetType(m_Type);
}

} // namespace XML
