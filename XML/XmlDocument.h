#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <string>

namespace XML {

// A parsed configuration document, freed with the object.
//
// Files are read so that a broken or hostile file is refused rather than followed:
// no entity is substituted, no DTD is loaded, nothing is fetched from the network,
// and libxml2's own limits stand (entity loops and amplification, nesting deeper
// than 256). A file larger than MaxFileSize, or with markup beyond the MarkupLimits,
// is refused before it is parsed. Every refusal is logged as one error line
// "XML: <why>", where why names the file and, where there is one, the line.
class XmlDocument {
public:
    static constexpr std::size_t MaxFileSize = 8 * 1024 * 1024;

    // The document of the file at path, or null after logging why; failure, when
    // given, receives why.
    static std::unique_ptr<XmlDocument> ReadFile(const std::string& path, std::string* failure = nullptr);
    // The document of text, which stands for the file named name in reports; null
    // (after logging why) when the text is refused or not well-formed.
    static std::unique_ptr<XmlDocument> Parse(const std::string& text, const std::string& name,
                                              std::string* failure = nullptr);

    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    const xmlNode* Root() const;

private:
    explicit XmlDocument(xmlDoc* document) : m_Document(document) {}

    xmlDoc* m_Document;
};

} // namespace XML
