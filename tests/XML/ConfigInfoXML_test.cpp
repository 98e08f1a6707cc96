/*
 * Tests of the hardware configuration parser, which writes HW_Config to a text item and an int
 * item and Revision to a revision item. Before each row the three items are reset to "-", "-" and
 * 7, so an item the read leaves alone shows its reset value. "4294967295" keeps its digits as text
 * but reads as -1 in the int. "1.5" and " 12" make Populate false and leave both configuration
 * items untouched, though Revision "C" is still written. No row logs anything.
 */
#include "XML/Parsers/ConfigInfoXML.h"
#include "XmlTestBench.h"

#include <string>

namespace {

using coredata::test::XmlTestBench;

// One row: the element, Populate's expected result and the three items' expected values after
// reading.
struct InfoCase {
    const char* element;
    bool result;
    std::string text; // "Version_HardwareConfig"
    int number;       // "Version_HardwareConfig_int"
    std::string revision;
};

class ConfigInfo : public XmlTestBench {};

TEST_F(ConfigInfo, PublishesNumberAndRevision)
{
    const InfoCase cases[] = {
        {"<ConfigInfo HW_Config=\"12\" Revision=\"B\"/>", true, "12", 12, "B"},
        {"<ConfigInfo HW_Config=\"-3\"/>", true, "-3", -3, "-"},
        {"<ConfigInfo HW_Config=\"4294967295\"/>", true, "4294967295", -1, "-"},
        {"<ConfigInfo HW_Config=\"1.5\" Revision=\"C\"/>", false, "-", 7, "C"},
        {"<ConfigInfo HW_Config=\" 12\"/>", false, "-", 7, "-"},
        {"<ConfigInfo Revision=\"only\"/>", true, "-", 7, "only"},
        {"<ConfigInfo/>", true, "-", 7, "-"},
        {"<ConfigInfo Other=\"x\"><Child/></ConfigInfo>", true, "-", 7, "-"},
    };
    // A single parser serves every row, so each row is also read after the previous one.
    XML::ConfigInfoXML info;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        factory.Get<std::string>("Version_HardwareConfig")->Write("-");
        factory.Get<std::string>("Version_HardwareConfigRev")->Write("-");
        factory.Get<int>("Version_HardwareConfig_int")->Write(7);
        log.Clear();

        auto document = Document(c.element);
        ASSERT_TRUE(document);
        EXPECT_EQ(info.Populate(document->Root()), c.result);

        EXPECT_EQ(factory.Get<std::string>("Version_HardwareConfig")->Read(), c.text);
        EXPECT_EQ(factory.Get<int>("Version_HardwareConfig_int")->Read(), c.number);
        EXPECT_EQ(factory.Get<std::string>("Version_HardwareConfigRev")->Read(), c.revision);
        EXPECT_TRUE(log.Lines().empty()) << "nothing is logged";
        EXPECT_FALSE(Fatal());
    }
}

// Constructing the parser declares its items without overwriting one already declared with
// "stored"; the others read as empty and 0.
TEST_F(ConfigInfo, DeclaresItsItemsEmptyAndKeepsStoredValues)
{
    factory.Declare<std::string>("Version_HardwareConfigRev", "stored");
    XML::ConfigInfoXML info;
    EXPECT_EQ(factory.Get<std::string>("Version_HardwareConfig")->Read(), "");
    EXPECT_EQ(factory.Get<int>("Version_HardwareConfig_int")->Read(), 0);
    EXPECT_EQ(factory.Get<std::string>("Version_HardwareConfigRev")->Read(), "stored");
}

} // namespace
