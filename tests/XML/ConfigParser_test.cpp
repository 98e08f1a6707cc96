#include "XML/ConfigParser.h"
#include "XmlTestBench.h"
#include "app/ModuleItems.h"
#include "modules/SystemModuleList.h"
#include "support/VirtualClock.h"
#include "support/TempDir.h"

#include <functional>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace coredata::test;

const std::string ParseFailure = "XML: Failed to Parse XML Config File";

std::string Nested(int depth)
{
    std::string text = "<HardwareConfig>";
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text + "</HardwareConfig>";
}

std::string BillionLaughs()
{
    std::string text = "<!DOCTYPE HardwareConfig [\n<!ENTITY l0 \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        text += "<!ENTITY l" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i)
            text += "&l" + std::to_string(level - 1) + ";";
        text += "\">\n";
    }
    return text + "]>\n<HardwareConfig><ConfigInfo Revision=\"&l9;\"/>&l9;</HardwareConfig>\n";
}

// A well-formed file of exactly size bytes.
std::string FileOfSize(std::size_t size)
{
    const std::string head = "<HardwareConfig><ConfigInfo Revision=\"big\"/><!--";
    const std::string tail = "--></HardwareConfig>";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

struct ReaderCase {
    const char* name;
    // Lays out the configuration path; "" is left as it is.
    std::function<void(const std::string& path, const TempDir& dir)> layout;
    bool exists;
    bool result;
    // Error lines, with "@" standing for the configuration path.
    std::vector<std::string> errors;
    std::string fatal; // the fatal message, "" for none
    std::string revision;
    std::string hardwareConfig = "";
};

std::function<void(const std::string&, const TempDir&)> File(const std::string& content)
{
    return [content](const std::string& path, const TempDir&) { WriteFile(path, content); };
}

const std::string Sections = "<?xml version=\"1.0\"?>\n"
                             "<HardwareConfig>\n"
                             "  <ConfigInfo HW_Config=\"12\" Revision=\"B\"/>\n"
                             "  <Implements/><Modules><Hub/></Modules><Logic/><Spreader/><Truck/>\n"
                             "</HardwareConfig>\n";

class Reader : public XmlTestBench {
protected:
    // The items the start-up declares before it makes the module list.
    Reader() { DeclareModuleItems(); }

    // The modules' timers run on it.
    coredata::test::VirtualClock clock;

    std::string Replace(std::string text, const std::string& path)
    {
        const auto at = text.find('@');
        return at == std::string::npos ? text : text.replace(at, 1, path);
    }
};

TEST_F(Reader, FilesToLogLinesFatalReportsAndItems)
{
    const ReaderCase cases[] = {
        {"missing file", nullptr, false, false, {}, "", ""},
        {"not XML", File("hello"), true, false, {"XML: @:1: Start tag expected, '<' not found"}, ParseFailure, ""},
        {"truncated element", File("<HardwareConfig>\n<ConfigInfo Revision=\"R\"/>\n<Modules"), true, false,
         {"XML: @:3: Couldn't find end of Start Tag Modules line 3"}, ParseFailure, ""},
        {"root in other letter case", File("<hardwareconfig><ConfigInfo Revision=\"R\"/></hardwareconfig>"), true, false, {},
         "XML: Invalid XML File Structure Detected", ""},
        {"root with only comments", File("<HardwareConfig><!-- nothing -->\n text </HardwareConfig>"), true, true, {}, "", ""},
        {"all sections", File(Sections), true, true, {}, "", "B", "12"},
        {"unknown element between sections",
         File("<HardwareConfig>\n  <Logic/>\n  <Foo/>\n  <ConfigInfo Revision=\"after\"/>\n</HardwareConfig>"), true, true,
         {"XML: Unknown Type in XML File: Foo:LINE 3"}, "", "after"},
        {"two ConfigInfo sections",
         File("<HardwareConfig><ConfigInfo HW_Config=\"1\" Revision=\"A\"/><ConfigInfo HW_Config=\"2\" Revision=\"B\"/>"
              "</HardwareConfig>"),
         true, true, {}, "", "B", "2"},
        {"billion laughs", File(BillionLaughs()), true, false, {"XML: @:13: Detected an entity reference loop"}, ParseFailure, ""},
        {"external entity in an attribute",
         File("<!DOCTYPE HardwareConfig [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
              "<HardwareConfig><ConfigInfo Revision=\"&x;\"/></HardwareConfig>"),
         true, false, {"XML: @:2: Attribute references external entity 'x'"}, ParseFailure, ""},
        {"external entity in content",
         [](const std::string& path, const TempDir& dir) {
             WriteFile(dir.File("leak.xml"), "<ConfigInfo Revision=\"leaked\"/>");
             WriteFile(path, "<!DOCTYPE HardwareConfig [<!ENTITY x SYSTEM \"" + dir.File("leak.xml") +
                                 "\"><!ENTITY n SYSTEM \"http://127.0.0.1:9/n.xml\">]>\n"
                                 "<HardwareConfig>&x;&n;<ConfigInfo Revision=\"own\"/></HardwareConfig>");
         },
         true, true, {}, "", "own"},
        {"depth 300", File(Nested(300)), true, false, {"XML: @:1: Excessive depth in document: 256 use XML_PARSE_HUGE option"},
         ParseFailure, ""},
        {"9 MiB", File(FileOfSize(9 * 1024 * 1024)), true, false,
         {"XML: @ is 9437184 bytes, larger than the limit of 8388608"}, ParseFailure, ""},
        {"exactly 8 MiB", File(FileOfSize(8 * 1024 * 1024)), true, true, {}, "", "big"},
        {"path is a directory", [](const std::string& path, const TempDir&) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }, true,
         false, {"XML: cannot read @: Is a directory"}, ParseFailure, ""},
        {"loop of links",
         [](const std::string& path, const TempDir& dir) {
             ASSERT_EQ(symlink(dir.File("b").c_str(), path.c_str()), 0);
             ASSERT_EQ(symlink(path.c_str(), dir.File("b").c_str()), 0);
         },
         false, false, {"XML: cannot access @: Too many levels of symbolic links"}, ParseFailure, ""},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ConfigFilePath = dir.File("8350_Config.xml");
        if (c.layout)
            c.layout(ConfigFilePath, dir);
        factory.Get<bool>("FatalSystemError")->Write(false);
        log.Clear();

        bool result = false;
        const bool exists = ConfigFileExists();
        std::string revision = "<never declared>";
        std::string hardwareConfig;
        if (exists) {
            XML::ConfigParser parser;
            result = parser.ParseFile(std::make_shared<SystemModuleList>(), nullptr);
        }
        if (exists || c.revision != "") {
            revision = factory.Get<std::string>("Version_HardwareConfigRev")->Read();
            hardwareConfig = factory.Get<std::string>("Version_HardwareConfig")->Read();
        }

        EXPECT_EQ(exists, c.exists);
        EXPECT_EQ(result, c.result);
        std::vector<std::string> errors;
        for (const auto& line : c.errors)
            errors.push_back(Replace(line, ConfigFilePath));
        EXPECT_EQ(Errors(), errors);
        EXPECT_EQ(Fatal(), !c.fatal.empty());
        if (c.fatal.empty()) {
            EXPECT_TRUE(Criticals().empty());
        } else {
            ASSERT_EQ(Criticals().size(), 2u);
            EXPECT_NE(Criticals()[0].find(".cpp:"), std::string::npos) << "the reporting code's location: " << Criticals()[0];
            EXPECT_EQ(Criticals()[1], "FATAL ERROR: " + c.fatal);
        }
        if (exists) {
            EXPECT_EQ(revision, c.revision);
            EXPECT_EQ(hardwareConfig, c.hardwareConfig);
            const bool passesRan = log.Contains("Parse Complete --- Building Behaviors") && log.Contains("Updating Behaviors");
            EXPECT_EQ(passesRan, c.fatal.empty()) << "passes run exactly when the file was read";
            // Items start empty for the next case.
            factory.Get<std::string>("Version_HardwareConfigRev")->Write("");
            factory.Get<std::string>("Version_HardwareConfig")->Write("");
        }
    }
}

TEST_F(Reader, ASectionThatFailsStillLetsTheOthersBeReadAndBuilt)
{
    TempDir dir;
    ConfigFilePath = dir.File("8350_Config.xml");
    WriteFile(ConfigFilePath, "<HardwareConfig>\n<ConfigInfo HW_Config=\"1.5\"/>\n<Logic/>\n"
                              "<ConfigInfo Revision=\"D\"/>\n</HardwareConfig>\n");
    XML::ConfigParser parser;
    EXPECT_FALSE(parser.ParseFile(std::make_shared<SystemModuleList>(), nullptr));
    EXPECT_EQ(factory.Get<std::string>("Version_HardwareConfigRev")->Read(), "D");
    EXPECT_EQ(factory.Get<std::string>("Version_HardwareConfig")->Read(), "");
    EXPECT_TRUE(log.Contains("Updating Behaviors"));
    EXPECT_FALSE(Fatal()) << "a bad configuration number is not reported";
}

TEST_F(Reader, SectionsInPassOrder)
{
    XML::ConfigParser parser;
    std::vector<std::string> names;
    for (const auto& container : parser.GetContainers())
        names.push_back(container->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"ConfigInfo", "Implements", "Modules", "Logic", "Spreader", "Truck"}));
}

} // namespace
