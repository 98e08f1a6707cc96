/*
 * Matches element nodes whose name is exactly the parser's own, case-sensitively; a null node or a
 * node that is not an element never matches.
 */
#include "XML/SingleXMLParser.h"

#include <libxml/xmlstring.h>

SingleXMLParser::SingleXMLParser(const std::string& name) : m_Name(name) {}

bool SingleXMLParser::Matches(const xmlNode* node) const
{
    return node && node->type == XML_ELEMENT_NODE &&
           xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>(m_Name.c_str()));
}
