/*
 * Links a forwarded feedback item to one spreader feedback counter. The "Type" text gives the item
 * name and the "SpreaderFeedback" child gives the counter; only the link pass does anything.
 */
#include "XML/Parsers/Spreader/SpreaderFeedbackChainXML.h"

#include "XML/Parsers/ElementReading.h"
#include "XML/Parsers/Usage/SpreaderFeedbackXML.h"
#include "kit/Log.h"

namespace XML {

SpreaderFeedbackChainXML::SpreaderFeedbackChainXML() : SingleXMLParser("SpreaderFeedbackChain") {}

SpreaderFeedbackChainXML::~SpreaderFeedbackChainXML() = default;

std::string SpreaderFeedbackChainXML::FeedbackItemName(const std::string& type)
{
    // A "Tow" prefix is replaced by "TP_": "TowLeft" gives "TP_LeftFeedbackChainOut", while "Left"
    // gives "LeftFeedbackChainOut".
    if (type.compare(0, 3, "Tow") == 0)
        return "TP_" + type.substr(3) + "FeedbackChainOut";
    return type + "FeedbackChainOut";
}

bool SpreaderFeedbackChainXML::PopulateFromXML(const xmlNode* node)
{
    const bool result = ReadEachText(node, "Type", [this](const std::string& text) {
        m_ItemName = FeedbackItemName(text);
        return true;
    });
    // Children are read even when "Type" fails. Other element names are logged and skipped, and a
    // later "SpreaderFeedback" replaces the earlier one.
    ForEachChildElement(node, [this](const xmlNode* child) {
        if (!OfferTo<SpreaderFeedbackXML>(child, m_Feedback))
            kit::Log::Error("SpreaderFeedbackChain unknown child tag: %s  LINE: %i", NameOf(child), LineOf(child));
    });
    return result;
}

void SpreaderFeedbackChainXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string, bool)
{
    // The incoming prefix and local flag are ignored, so the counter always gets this element's
    // item name with local set to true.
    if (m_Feedback)
        m_Feedback->Shielded([&] { m_Feedback->UpdateBehaviors(behaviours, m_ItemName, true); });
}

} // namespace XML
