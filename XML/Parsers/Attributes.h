#pragma once

#include <libxml/tree.h>

#include <string>

namespace XML {

// Where a parser reads its element, for the location of its fatal reports.
struct ReportSite {
    const char* file;
    int line;
    const char* function;
};

#define XML_REPORT_SITE (::XML::ReportSite{__FILE__, __LINE__, __PRETTY_FUNCTION__})

inline const char* NameOf(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }
inline const char* NameOf(const xmlAttr* attribute) { return reinterpret_cast<const char*>(attribute->name); }
inline int LineOf(const xmlNode* node) { return static_cast<int>(xmlGetLineNo(node)); }
inline bool IsNamed(const xmlAttr* attribute, const char* name) { return std::string(NameOf(attribute)) == name; }

// Calls visit with every child element of the node in document order; text, comments
// and other nodes are passed over.
template <typename Visit>
void ForEachChildElement(const xmlNode* node, Visit&& visit)
{
    for (const xmlNode* child = node ? node->children : nullptr; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            visit(child);
}

// The readers of attribute values. Each reads the attribute's text; when reading throws
// (Child node pointer is null, not a text node), the exception's text followed by the
// failure text and the attribute's location is reported as a fatal error at the site and
// the result is false, the value left as it was. A null failure text gives false
// without a report. A text that does not convert is reported by the conversion itself
// (with the attribute's location), stores 0 and still gives true.
bool ReadText(const xmlAttr* attribute, std::string& out, const ReportSite& site, const char* failure);
bool ReadText(const xmlAttr* attribute, std::string& out, const ReportSite& site, const std::string& failure);
bool ReadByte(const xmlAttr* attribute, unsigned char& out, const ReportSite& site, const std::string& failure);
bool ReadUnsigned(const xmlAttr* attribute, unsigned int& out, const ReportSite& site, const std::string& failure);
// A module description ("10-Port", ...) as its part number.
bool ReadPartNumber(const xmlAttr* attribute, unsigned int& out, const ReportSite& site, const std::string& failure);

// The location of the attribute: its element, its name and the element's line.
std::string AttributeLocation(const xmlAttr* attribute);

// " -- XML Property: <name>", the failure text of most attributes.
std::string PropertyFailure(const char* name);
// " -- XML LINE: <line> <what>".
std::string LineFailure(const xmlNode* node, const char* what);

} // namespace XML
