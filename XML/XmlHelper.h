#pragma once

#include <libxml/tree.h>

#include <string>

// Reads the text of attributes and elements of a parsed configuration file.
class XmlHelper {
public:
    XmlHelper() = delete;

    // out = the content of the attribute's first child node, which must be a text node.
    // Throws std::runtime_error "Child node pointer is null." when there is no child,
    // "Node was not type text." when it is something else (an entity reference);
    // out is then unchanged.
    static void RetrievePropertyFromChildNode(const xmlAttr* attribute, std::string& out);
    // The same for the text content of an element.
    static void RetrieveTextFromChildNode(const xmlNode* node, std::string& out);
    // The text for one log line: every run of line breaks within it made one blank,
    // those at its end dropped (a libxml2 message, an exception's text of source
    // location and message).
    static std::string OneLine(const std::string& text);
};
