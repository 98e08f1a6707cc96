/*
 * Drives a state signal's children from the owner's item with a suffix added: the children go into
 * a SignalConsumers built with a false flag and usage 11, and each build and update call passes on
 * with the child prefix.
 */
#include "XML/Parsers/Implements/ActiveSignalXML.h"

#include "XML/Parsers/ElementReading.h"
#include "kit/Log.h"

namespace XML {

namespace {

constexpr int OnOffUsage = 11;

} // namespace

StateSignalXML::StateSignalXML(const char* element, const char* suffix)
    : SingleXMLParser(element),
      m_Suffix(suffix),
      m_UnknownChild(std::string(element) + " unknown child tag: %s  LINE: %i"),
      m_Children(false, OnOffUsage)
{
}

bool StateSignalXML::PopulateFromXML(const xmlNode* node)
{
    ForEachChildElement(node, [this](const xmlNode* child) {
        // A child that SignalConsumers does not take is logged; the parse still gives true.
        if (!m_Children.Take(*this, child))
            kit::Log::Error(m_UnknownChild, NameOf(child), LineOf(child));
    });
    return true;
}

void StateSignalXML::BuildModules(SystemModuleList* modules, std::string prefix, bool local)
{
    m_Children.BuildModules(modules, ChildPrefix(prefix), local);
}

void StateSignalXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    m_Children.UpdateBehaviors(behaviours, ChildPrefix(prefix), local);
}

} // namespace XML
