/*
 * Reads a feedback input's Number and its SpreaderFeedback child, whose parser comes from one
 * maker that other code registers. Each child gets a new parser; the one kept receives the module
 * build and behaviour update calls through its Shielded wrapper.
 */
#include "XML/Parsers/FeedbackXML.h"

#include "XML/Parsers/Attributes.h"
#include "kit/Log.h"

#include <utility>

namespace XML {

namespace {

FeedbackXML::Maker& SpreaderFeedbackMaker()
{
    // Empty until RegisterSpreaderFeedback is called, so every child is logged as unknown until
    // then.
    static FeedbackXML::Maker maker;
    return maker;
}

} // namespace

FeedbackXML::Maker FeedbackXML::RegisterSpreaderFeedback(Maker make)
{
    // The old maker ends up in the parameter and is returned.
    std::swap(SpreaderFeedbackMaker(), make);
    return make;
}

FeedbackXML::FeedbackXML() : SingleXMLParser("Feedback") {}

bool FeedbackXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next)
        if (IsNamed(attribute, "Number") && !ReadByte(attribute, m_Number, XML_REPORT_SITE, PropertyFailure("Number")))
            result = false;
    ForEachChildElement(node, [this](const xmlNode* child) {
        const Maker& make = SpreaderFeedbackMaker();
        // A parser is made for each child just to ask whether it matches; an empty maker or a null
        // result counts as no match.
        std::shared_ptr<XMLParser> feedback = make ? make() : nullptr;
        if (feedback && feedback->Matches(child)) {
            PopulateChild(*feedback, child);
            // A later matching child replaces an earlier one.
            m_SpreaderFeedback = std::move(feedback);
        } else {
            kit::Log::Error("Feedback unknown child tag: %s  LINE: %i", NameOf(child), LineOf(child));
        }
    });
    return result;
}

void FeedbackXML::BuildModules(SystemModuleList* modules, std::string prefix, bool local)
{
    if (m_SpreaderFeedback)
        m_SpreaderFeedback->Shielded([&] { m_SpreaderFeedback->BuildModules(modules, ChildPrefix(prefix), local); });
}

void FeedbackXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    if (m_SpreaderFeedback)
        m_SpreaderFeedback->Shielded([&] { m_SpreaderFeedback->UpdateBehaviors(behaviours, ChildPrefix(prefix), local); });
}

// Number 2 gives "_FB2".
std::string FeedbackXML::GetPrefix() const { return "_FB" + std::to_string(m_Number); }

} // namespace XML
