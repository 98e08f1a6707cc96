/*
 * Reads a spreader output element: its Type gives the usage code and, when that usage has output
 * stems, the item name "<stem>OutputDC", while its children may supply one output chain and one
 * valve output. The module pass hands the valve the usage and item name, and the behaviour pass
 * hands the chain the usage as the chain's input.
 */
#include "XML/Parsers/Spreader/SpreaderOutputXML.h"

#include "XML/ConfigNameTables.h"
#include "XML/Parsers/ElementReading.h"
#include "XML/Parsers/Spreader/SpreaderOutputChainXML.h"
#include "XML/Parsers/ValveOutputXML.h"
#include "kit/Log.h"

namespace XML {

SpreaderOutputXML::SpreaderOutputXML() : SingleXMLParser("SpreaderOutput") {}

SpreaderOutputXML::~SpreaderOutputXML() = default;

bool SpreaderOutputXML::PopulateFromXML(const xmlNode* node)
{
    const bool result = ReadEachText(node, "Type", [&](const std::string& text) {
        m_Usage = OutputUsageFromName(text);
        if (const UsageStems* stems = FindStems(m_Usage)) {
            m_ItemName = std::string(stems->output) + "OutputDC";
            return true;
        }
        kit::Log::Error("Spreader Output XML - Unknown Type: %s  LINE: %i", text.c_str(), LineOf(node));
        return false;
    });
    // A child that is neither a chain nor a valve is only logged and leaves the result as it is; a
    // second chain or valve replaces the first.
    ForEachChildElement(node, [this](const xmlNode* child) {
        if (!OfferTo<SpreaderOutputChainXML>(child, m_Chain) && !OfferTo<ValveOutputXML>(child, m_Valve))
            kit::Log::Error("SpreaderOutput unknown child tag: %s  LINE: %i", NameOf(child), LineOf(child));
    });
    return result;
}

void SpreaderOutputXML::BuildModules(SystemModuleList* modules, std::string, bool)
{
    if (!m_Valve)
        return;
    // The valve's Bind passes m_Usage to AddOutput, so it has to be set before the valve's module
    // pass.
    m_Valve->SetUsage(m_Usage);
    // The item name stands in as the prefix, always local, and a throw is reported against the
    // valve element.
    m_Valve->Shielded([&] { m_Valve->BuildModules(modules, m_ItemName, true); });
}

void SpreaderOutputXML::BuildBehaviors(SystemBehaviorList* behaviours)
{
    if (m_Chain)
        m_Chain->Shielded([&] { m_Chain->BuildChain(behaviours, m_Usage); });
}

} // namespace XML
