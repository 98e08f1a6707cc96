#pragma once

#include "XML/Parsers/Attributes.h"

#include <libxml/tree.h>

#include <string>

namespace XML {

// Calls read(attribute) for every attribute of the node whose name is exactly name,
// in document order.
template <typename Read>
void ForEachAttribute(const xmlNode* node, const char* name, Read read)
{
    for (const xmlAttr* attribute = node ? node->properties : nullptr; attribute; attribute = attribute->next)
        if (IsNamed(attribute, name))
            read(attribute);
}

// Reads the text of every attribute of the node named name and hands it to take, which
// gives false for a value it refuses. An attribute without text gives false without a
// report. The result is false when a read or a take failed.
template <typename Take>
bool ReadEachText(const xmlNode* node, const char* name, Take take)
{
    bool result = true;
    ForEachAttribute(node, name, [&](const xmlAttr* attribute) {
        std::string text;
        if (!ReadText(attribute, text, XML_REPORT_SITE, nullptr) || !take(text))
            result = false;
    });
    return result;
}

} // namespace XML
