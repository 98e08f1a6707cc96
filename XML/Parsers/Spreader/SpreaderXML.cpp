/*
 * Reads the Spreader section into five lists and drives the passes over them. Populate offers each
 * child to the list types in a fixed order, and the first that matches takes it. Build runs the
 * module pass for outputs, states and statuses, then behaviour creation for header bars, outputs,
 * states and statuses. UpdateBehaviors links feedback chains, outputs, states and statuses. Every
 * element runs shielded on its own, so one that throws is reported and the rest still run.
 */
#include "XML/Parsers/Spreader/SpreaderXML.h"

#include "XML/Parsers/ElementReading.h"
#include "XML/Parsers/Spreader/BehaviourInputs.h"
#include "XML/Parsers/Spreader/HeaderBarXML.h"
#include "XML/Parsers/Spreader/SpreaderFeedbackChainXML.h"
#include "XML/Parsers/Spreader/SpreaderOutputXML.h"
#include "XML/Parsers/Spreader/SpreaderSignalXML.h"
#include "kit/Log.h"

namespace XML {

namespace {

// Runs the pass on every element of the list, each shielded on its own.
template <typename Parser, typename Pass>
void EachShielded(const std::list<std::shared_ptr<Parser>>& list, Pass pass)
{
    // A throw is reported against that element's own line and tag, and the loop goes on with the
    // next one.
    for (const auto& parser : list)
        parser->Shielded([&] { pass(*parser); });
}

} // namespace

SpreaderXML::SpreaderXML() : XMLContainer("Spreader") { RegisterBehaviourInputs(); }

SpreaderXML::~SpreaderXML() = default;

bool SpreaderXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    ForEachChildElement(node, [&](const xmlNode* child) {
        // A matched child is kept even when its own populate fails; only an unknown child makes
        // the section give false.
        if (TakeInto(m_FeedbackChains, child) || TakeInto(m_HeaderBars, child) || TakeInto(m_Outputs, child) ||
            TakeInto(m_States, child) || TakeInto(m_Statuses, child))
            return;
        kit::Log::Error("SpreaderXML: Unknown Type in XML File: %s:LINE %i", NameOf(child), LineOf(child));
        result = false;
    });
    return result;
}

void SpreaderXML::BuildModules(SystemModuleList* modules, std::string prefix, bool local)
{
    EachShielded(m_Outputs, [&](XMLParser& parser) { parser.BuildModules(modules, prefix, local); });
    EachShielded(m_States, [&](XMLParser& parser) { parser.BuildModules(modules, prefix, local); });
    EachShielded(m_Statuses, [&](XMLParser& parser) { parser.BuildModules(modules, prefix, local); });
}

void SpreaderXML::Build(SystemBehaviorList* behaviours, SystemModuleList* modules)
{
    // The prefix is empty and the flag true, although each child names its own items.
    BuildModules(modules, "", true);
    // Feedback chains get no behaviour-creation pass here, only the link pass.
    EachShielded(m_HeaderBars, [&](XMLParser& parser) { parser.BuildBehaviors(behaviours); });
    EachShielded(m_Outputs, [&](XMLParser& parser) { parser.BuildBehaviors(behaviours); });
    EachShielded(m_States, [&](XMLParser& parser) { parser.BuildBehaviors(behaviours); });
    EachShielded(m_Statuses, [&](XMLParser& parser) { parser.BuildBehaviors(behaviours); });
}

void SpreaderXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    const auto link = [&](XMLParser& parser) { parser.UpdateBehaviors(behaviours, prefix, local); };
    EachShielded(m_FeedbackChains, link);
    EachShielded(m_Outputs, link);
    EachShielded(m_States, link);
    EachShielded(m_Statuses, link);
}

} // namespace XML
