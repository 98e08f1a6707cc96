/*
 * Checks the configuration parser's text-to-number conversions and the XML helper's attribute and
 * text readers against tables of inputs. Each conversion case records the success flag, the value
 * left behind and what reaches the log. A failing conversion raises the fatal flag and writes two
 * critical lines, the source location first. The helper cases parse one snippet with a declared
 * entity and check which forms yield text and which throw.
 */
#include "XML/ConfigParserHelper.h"
#include "XML/XmlHelper.h"
#include "XmlTestBench.h"

#include <string>

namespace {

using coredata::test::XmlTestBench;

const std::string ByteFailure = "Conversion to unsigned char (byte) - Bad Lexical Cast";
const std::string UnsignedFailure = "Conversion to unsigned int - Bad Lexical Cast";

enum class Kind { Byte, Unsigned, Part };

struct ConversionCase {
    Kind kind;
    std::string text;
    unsigned int expected;
    std::string fatal; // "" when the conversion succeeds
};

class Conversions : public XmlTestBench {};

TEST_F(Conversions, TextToNumbers)
{
    // Byte conversion wraps digits that parse rather than failing: 300 gives 300 - 256 = 44, -1
    // gives 255 and 256 gives 0. Trailing letters, an empty string, a leading space, a lone sign
    // and 2147483648 are failures. Part texts must match exactly, so the lower-case 10-port is
    // unknown.
    const ConversionCase cases[] = {
        {Kind::Byte, "300", 44, ""},
        {Kind::Byte, "-1", 255, ""},
        {Kind::Byte, "256", 0, ""},
        {Kind::Byte, "7", 7, ""},
        {Kind::Byte, "12a", 0, ByteFailure},
        {Kind::Byte, "", 0, ByteFailure},
        {Kind::Byte, " 5", 0, ByteFailure},
        {Kind::Byte, "+", 0, ByteFailure},
        {Kind::Byte, "2147483648", 0, ByteFailure},
        {Kind::Unsigned, "-1", 4294967295u, ""},
        {Kind::Unsigned, "4294967295", 4294967295u, ""},
        {Kind::Unsigned, "4294967296", 0, UnsignedFailure},
        {Kind::Unsigned, "1.5", 0, UnsignedFailure},
        {Kind::Part, "10-Port", 3306417, ""},
        {Kind::Part, "20-Port", 57203, ""},
        {Kind::Part, "Varkstell", 3319085, ""},
        {Kind::Part, "WQE", 57241, ""},
        {Kind::Part, "Oxvel", 738120, ""},
        {Kind::Part, "RX27", 3302659, ""},
        {Kind::Part, "TZLR", 57268, ""},
        {Kind::Part, "10-port", 0, "XML Parsing - Unknown module description: 10-port"},
        // Text from the file is never a format.
        {Kind::Part, "%s%n", 0, "XML Parsing - Unknown module description: %s%n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        // Resetting the fatal flag and the log for each case keeps one failing case from making a
        // later one look fatal.
        factory.Get<bool>("FatalSystemError")->Write(false);
        log.Clear();

        // Both outputs start at 99 and every failing case expects 0, so the table also proves that
        // a failed conversion overwrites its output with 0.
        unsigned int result = 99;
        bool converted = true;
        if (c.kind == Kind::Byte) {
            unsigned char byte = 99;
            converted = ConfigParserHelper::ConvertToByte(c.text, byte);
            result = byte;
        } else if (c.kind == Kind::Unsigned) {
            converted = ConfigParserHelper::ConvertToUnsignedInt(c.text, result);
        } else {
            // The part lookup has no success flag; 0 is its failure value, so success is judged
            // from the number itself.
            result = ConfigParserHelper::ConvertPartStringToNumber(c.text);
            converted = result != 0;
        }

        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(converted, c.fatal.empty());
        EXPECT_EQ(Fatal(), !c.fatal.empty());
        if (c.fatal.empty()) {
            EXPECT_TRUE(Criticals().empty());
        } else {
            ASSERT_EQ(Criticals().size(), 2u) << "the location line, then the message";
            EXPECT_NE(Criticals()[0].find("ConfigParserHelper.cpp:"), std::string::npos) << Criticals()[0];
            EXPECT_EQ(FatalMessages(), std::vector<std::string>{c.fatal});
        }
    }
}

class XmlHelperTest : public XmlTestBench {};

TEST_F(XmlHelperTest, AttributeAndElementTextOfParsedSnippets)
{
    // The internal entity n separates an attribute made only of an entity reference, one mixing
    // text with it, a character reference and plain text.
    auto document = Document("<!DOCTYPE C [<!ENTITY n \"5\">]>\n"
                             "<C Number=\"&n;\" Empty=\"\" Amp=\"a&amp;b\" Mixed=\"x&n;\" Plain=\"12\">\n"
                             "<T>text</T><E/><R>&n;</R></C>");
    ASSERT_TRUE(document);
    const xmlNode* root = document->Root();
    struct AttributeCase {
        const char* name;
        std::string expected; // the value, or the end of the exception's text
        bool throws;
    };
    // Going by these expectations, only the leading text is returned: Mixed yields x without the
    // entity's value, and Number, with no text before its reference, throws.
    const AttributeCase cases[] = {
        {"Number", "Node was not type text.", true},
        {"Empty", "", false},
        {"Amp", "a&b", false},
        {"Mixed", "x", false},
        {"Plain", "12", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const xmlAttr* attribute = xmlHasProp(root, reinterpret_cast<const xmlChar*>(c.name));
        ASSERT_NE(attribute, nullptr);
        std::string out = "unchanged";
        try {
            XmlHelper::RetrievePropertyFromChildNode(attribute, out);
            EXPECT_FALSE(c.throws);
            EXPECT_EQ(out, c.expected);
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(c.throws);
            const std::string what = e.what();
            EXPECT_NE(what.find("XmlHelper.cpp:"), std::string::npos) << what;
            // Only the exception's last line is compared, because the lines before it carry the
            // source location.
            EXPECT_EQ(what.substr(what.rfind('\n') + 1), c.expected);
            EXPECT_EQ(out, "unchanged");
        }
    }

    std::string text;
    XmlHelper::RetrieveTextFromChildNode(Find(root, "T"), text);
    EXPECT_EQ(text, "text");
    // An element with no children throws, reporting a null child node.
    EXPECT_THROW(XmlHelper::RetrieveTextFromChildNode(Find(root, "E"), text), std::runtime_error);
    try {
        XmlHelper::RetrieveTextFromChildNode(Find(root, "E"), text);
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("\nChild node pointer is null."), std::string::npos);
    }
    EXPECT_THROW(XmlHelper::RetrieveTextFromChildNode(Find(root, "R"), text), std::runtime_error);
    // Both failed reads left text as the successful read of T set it.
    EXPECT_EQ(text, "text");
}

} // namespace
