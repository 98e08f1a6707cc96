/*
 * Holds the parsing and passes shared by every numbered logic gate. Subclasses supply the element
 * name, the output stem, the unknown-child log format, the consumer-keeping mode and MakeGate.
 * Each pass hands the consumers the block name as a local item, whatever prefix arrives.
 */
#include "XML/Parsers/Logic/LogicBlockXML.h"

#include "XML/Parsers/Attributes.h"
#include "behaviours/SystemBehaviorList.h"
#include "kit/Log.h"

namespace XML {

LogicBlockXML::LogicBlockXML(const std::string& element, const std::string& stem, const char* unknownChildFormat,
                             bool keepAll)
    : SingleXMLParser(element), m_Stem(stem), m_UnknownChildFormat(unknownChildFormat), m_Consumers(keepAll)
{
}

bool LogicBlockXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        // A failed Number read makes the result false, while later attributes are still read. Name
        // failures pass no failure message.
        bool read = true;
        if (IsNamed(attribute, "Number"))
            read = ReadByte(attribute, m_Number, XML_REPORT_SITE, PropertyFailure("Number"));
        else if (IsNamed(attribute, "Name"))
            read = ReadText(attribute, m_Name, XML_REPORT_SITE, nullptr);
        result = result && read;
    }
    ForEachChildElement(node, [this](const xmlNode* child) {
        // An unknown child is logged with the subclass's format but leaves the result unchanged.
        if (!m_Consumers.Take(*this, child))
            kit::Log::Error(m_UnknownChildFormat, NameOf(child), LineOf(child));
    });
    return result;
}

void LogicBlockXML::BuildModules(SystemModuleList* modules, std::string, bool)
{
    // Example: stem "XML_AND" with Number 7 gives "XML_AND7".
    m_Consumers.BuildModules(modules, GetBlockName(), true);
}

void LogicBlockXML::BuildBehaviors(SystemBehaviorList* behaviours)
{
    // With a null list no gate is made. Each call makes a new gate.
    if (behaviours)
        behaviours->Add(MakeGate(m_Number));
}

void LogicBlockXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string, bool)
{
    m_Consumers.UpdateBehaviors(behaviours, GetBlockName(), true);
}

} // namespace XML
