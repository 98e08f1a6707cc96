#pragma once

#include <cstddef>
#include <string>

namespace XML {

// A look at the bytes of a configuration file before libxml2 reads it, for markup that
// would keep libxml2 busy out of all proportion to the file's size:
//  - libxml2 checks every attribute of a start tag against the others, so its time
//    grows with the square of their number;
//  - every prefixed name is looked up through all the namespace declarations in
//    scope;
//  - every element gets the default attributes that the document type declares for it,
//    each checked against the others (and a parameter entity would bring declarations
//    that this look does not see, so a reference to one is refused);
//  - markup inside the document type's entity values is read as a start tag again.
// The look runs once over the bytes, in time linear in their number. It refuses only
// what no configuration needs; where it cannot make sense of the markup it stops and
// leaves the judgement to libxml2.
class MarkupLimits {
public:
    // Attributes of one start tag.
    static constexpr std::size_t MaxAttributes = 256;
    // Namespace declarations ("xmlns", "xmlns:<prefix>") in the whole file.
    static constexpr std::size_t MaxNamespaceDeclarations = 64;
    // Bytes of the document type declaration, from "<!DOCTYPE" to its closing ">".
    static constexpr std::size_t MaxDocumentTypeSize = 16 * 1024;
    // Default values in the attribute-list declarations of the document type.
    static constexpr std::size_t MaxAttributeDefaults = 16;

    struct Verdict {
        bool refused = false;
        int line = 0;        // where the refused markup begins
        std::string reason;  // what is wrong there
    };

    static Verdict Check(const std::string& text);
};

} // namespace XML
