/*
 * Both readers take the text of a parsed attribute or element from its first child, through one
 * shared check that throws unless that child exists and is a text node. OneLine flattens text with
 * line breaks for a single log line.
 */
#include "XML/XmlHelper.h"

#include "CoreData/FatalError.h"

namespace {

void RetrieveText(const xmlNode* child, std::string& out)
{
    if (!child)
        ThrowRuntimeError(__FILE__, __LINE__, __PRETTY_FUNCTION__, "Child node pointer is null.");
    if (child->type != XML_TEXT_NODE)
        ThrowRuntimeError(__FILE__, __LINE__, __PRETTY_FUNCTION__, "Node was not type text.");
    // A text node without content reads as an empty string.
    out = child->content ? reinterpret_cast<const char*>(child->content) : "";
}

} // namespace

void XmlHelper::RetrievePropertyFromChildNode(const xmlAttr* attribute, std::string& out)
{
    RetrieveText(attribute ? attribute->children : nullptr, out);
}

void XmlHelper::RetrieveTextFromChildNode(const xmlNode* node, std::string& out)
{
    RetrieveText(node ? node->children : nullptr, out);
}

std::string XmlHelper::OneLine(const std::string& text)
{
    std::string line;
    line.reserve(text.size());
    bool lineBreak = false;
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            lineBreak = true;
            continue;
        }
        // A blank is added only between pieces of text, so breaks at either end vanish: "a\r\nb\n"
        // gives "a b".
        if (lineBreak && !line.empty())
            line += ' ';
        lineBreak = false;
        line += c;
    }
    return line;
}
