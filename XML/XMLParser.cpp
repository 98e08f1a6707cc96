/*
 * Supplies the parser base: empty default passes, report locations, and a populate that records
 * the element's tag and line and then runs the populate shielded.
 */
#include "XML/XMLParser.h"

#include "CoreData/FatalError.h"
#include "XML/XmlHelper.h"

#include <exception>

void XMLParser::BuildModules(SystemModuleList*, std::string, bool) {}

void XMLParser::BuildBehaviors(SystemBehaviorList*) {}

std::string XMLParser::GetPrefix() const { return ""; }

std::string XMLParser::Location(const std::string& element, const std::string& attribute, long line)
{
    return " (element " + element + (attribute.empty() ? std::string() : ", attribute " + attribute) + ", line " +
           std::to_string(line) + ")";
}

bool XMLParser::Populate(const xmlNode* node)
{
    // Recorded before the populate, so a throw from it is already reported against this element.
    m_Tag = node && node->name ? reinterpret_cast<const char*>(node->name) : "";
    m_Line = node ? xmlGetLineNo(node) : 0;
    bool result = false;
    const bool finished = Shielded([&] { result = PopulateFromXML(node); });
    // True only when the populate neither threw nor returned false.
    return finished && result;
}

bool XMLParser::PopulateChild(XMLParser& child, const xmlNode* node) const
{
    // The child shares the same context object, held through a shared pointer.
    child.m_Context = m_Context;
    return child.Populate(node);
}

bool XMLParser::Shielded(const std::function<void()>& work) const
{
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        ReportFatalError(__FILE__, __LINE__, __PRETTY_FUNCTION__,
                         XmlHelper::OneLine(e.what()) + " -- XML LINE: " + std::to_string(m_Line) + " " + m_Tag);
    }
    return false;
}
