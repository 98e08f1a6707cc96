/*
 * Tests MarkupLimits::Check, which scans raw XML text and gives a verdict with a refusal flag, a
 * line and a reason. The rows show refusal for a start tag with more than 256 attributes, more
 * than 64 namespace declarations in the text, or a document type declaration with more than 16
 * attribute defaults. They also show refusal for a declaration larger than 16384 bytes or one that
 * refers to a parameter entity. Each row gives a text, the line the verdict must name (0 when
 * accepted) and the exact reason. Attributes inside comments, CDATA, processing instructions, text
 * and unclosed constructs are not counted, and quotes in values and literals are honoured.
 */
#include "HostileMarkup.h"
#include "XML/MarkupLimits.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using coredata::test::AttributeList;
using coredata::test::ManyAttributes;
using XML::MarkupLimits;

// A start tag of the element with count attributes.
std::string Tag(const std::string& element, int count, const std::string& separator = " ")
{
    return "<" + element + ManyAttributes(count, separator) + "/>";
}

std::string Namespaces(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "<e xmlns:n" + std::to_string(i) + "=\"urn:n\"/>\n";
    return text;
}

// "<!DOCTYPE r [" ... "]>" of exactly size bytes.
std::string DocumentTypeOfSize(std::size_t size)
{
    const std::string head = "<!DOCTYPE r [<!--";
    const std::string tail = "-->]>";
    // The filler is size minus the 17-byte head and the 5-byte tail, so size must be at least 22
    // for the subtraction to stay in range.
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

struct LimitCase {
    const char* name;
    std::string text;
    int line; // 0 when the text keeps within the limits
    std::string reason;
};

TEST(MarkupLimits, TextsToVerdicts)
{
    // These reasons are shared by several rows, and each names the limit those rows probe at its
    // edge.
    const std::string tooMany = "element a has more than 256 attributes";
    const std::string namespaces = "element e declares a namespace beyond the 64 a file may declare";
    const std::string defaults = "document type declaration gives more than 16 attribute defaults";
    const std::string tooLarge = "document type declaration larger than 16384 bytes";
    const LimitCase cases[] = {
        {"256 attributes", "<r>" + Tag("a", 256) + "</r>", 0, ""},
        {"257 attributes", "<r>" + Tag("a", 257) + "</r>", 1, tooMany},
        {"the line of the start tag", "<r>\n\n" + Tag("a", 257, "\n") + "</r>", 3, tooMany},
        {"a long element name is cut", Tag(std::string(70, 'n'), 257), 1,
         "element " + std::string(64, 'n') + "... has more than 256 attributes"},
        {"'>' and the other quote inside values", "<a" + std::string(" x=\"'>'\"") + Tag("b", 256).substr(2), 1,
         "element a has more than 256 attributes"},
        {"in a comment", "<r><!--" + Tag("a", 300) + "--></r>", 0, ""},
        {"in a CDATA section", "<r><![CDATA[" + Tag("a", 300) + "]]></r>", 0, ""},
        {"in a processing instruction", "<?p " + Tag("a", 300) + "?><r/>", 0, ""},
        {"in text after a '>'", "<r>> " + std::string(300, '"') + "</r>", 0, ""},
        {"after the end tags", "<r><b></b>\n</r>\n" + Tag("a", 257), 3, tooMany},
        {"an unclosed value is left to libxml2", "<a x=\"" + Tag("b", 300), 0, ""},
        {"an unclosed comment is left to libxml2", "<!--" + Tag("a", 300), 0, ""},
        {"64 namespace declarations", "<r>\n" + Namespaces(64) + "</r>", 0, ""},
        {"65 namespace declarations", "<r>\n" + Namespaces(65) + "</r>", 66, namespaces},
        {"a default namespace counts", "<r xmlns=\"urn:r\">\n" + Namespaces(64) + "</r>", 65, namespaces},
        {"xmlnsfoo is no declaration", "<r xmlnsfoo=\"1\">\n" + Namespaces(64) + "</r>", 0, ""},
        {"16 attribute defaults", "<!DOCTYPE r [\n" + AttributeList("a", 16) + "\n]><r/>", 0, ""},
        {"17 attribute defaults", "<!DOCTYPE r [\n" + AttributeList("a", 17) + "\n]><r/>", 2, defaults},
        {"defaults of two lists add up", "<!DOCTYPE r [\n" + AttributeList("a", 9) + "\n" + AttributeList("b", 8) + "\n]><r/>", 3,
         defaults},
        {"entity values are no defaults",
         "<!DOCTYPE r [<!ENTITY e \"a\"><!ENTITY f 'b'><!ENTITY g \"c\"><!ENTITY h 'd'><!ENTITY i 'e'>" +
             std::string(20, ' ') + "<!ENTITY j \"f\"><!ENTITY k \"g\"><!ENTITY l \"h\"><!ENTITY m \"i\"><!ENTITY n \"j\">"
                                    "<!ENTITY o \"k\"><!ENTITY p \"l\"><!ENTITY q \"m\"><!ENTITY s \"n\"><!ENTITY t \"o\">"
                                    "<!ENTITY u \"p\"><!ENTITY v \"q\">]><r/>",
         0, ""},
        {"a parameter entity brings declarations",
         "<!DOCTYPE r [\n<!ENTITY % p '" + AttributeList("x", 3) + "'>\n%p;\n]><r/>", 3,
         "document type declaration refers to a parameter entity"},
        {"a parameter entity declared, and '%' in literals",
         "<!DOCTYPE r [<!ENTITY % p \"x\"><!ENTITY e \"50%a;\">]><r v=\"%b;\">%c;</r>", 0, ""},
        {"a document type of 16384 bytes", DocumentTypeOfSize(16384) + "<r/>", 0, ""},
        {"a document type of 16385 bytes", "\n" + DocumentTypeOfSize(16385) + "<r/>", 2, tooLarge},
        {"an unclosed document type larger than the limit", "<!DOCTYPE r [" + std::string(20000, ' '), 1, tooLarge},
        {"'>' and ']' in a literal do not end the document type",
         "<!DOCTYPE r [<!ENTITY e \"]>\">]>\n" + Tag("a", 257), 2, tooMany},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MarkupLimits::Verdict verdict = MarkupLimits::Check(c.text);
        EXPECT_EQ(verdict.refused, c.line != 0);
        EXPECT_EQ(verdict.line, c.line);
        EXPECT_EQ(verdict.reason, c.reason);
    }
}

} // namespace
