/*
 * Drives the configuration reader end to end on files written to a temporary directory. For each
 * file it checks what is left behind: the return value, the error lines, the fatal report, the
 * version items and whether the build and update passes ran. The helpers at the top build files
 * that sit just inside or just past each of the reader's limits: size, depth, attributes,
 * namespaces, attribute defaults and document type size. Others build files that use entities.
 * This lets the case tables pair each file with its exact messages. Reader covers the parse alone,
 * while StartupRead also walks the built lists as the start-up does and records the chains made.
 */
#include "BuildBench.h"
#include "HostileMarkup.h"
#include "StartupReadBench.h"
#include "XML/ConfigParser.h"
#include "XML/ParseContext.h"
#include "XmlTestBench.h"
#include "app/ModuleItems.h"
#include "behaviours/AutoRecall.h"
#include "behaviours/Float.h"
#include "behaviours/SystemBehaviorList.h"
#include "behaviours/TimedBehaviorUpdater.h"
#include "Control/supervision/Implement.h"
#include "Control/supervision/ImplementSupervisor.h"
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

// The head of each fatal message for a file that could not be parsed; the cases below build theirs
// through Unread.
const std::string ParseFailure = "XML: Failed to Parse XML Config File";

// The fatal message of a file that is not read, for the reason given ("@" stands for
// the configuration path).
std::string Unread(const std::string& why) { return ParseFailure + " -- " + why; }

// A file whose line 2 holds an element with count attributes, the first Revision="R".
std::string Attributes(int count)
{
    return "<HardwareConfig>\n<ConfigInfo Revision=\"R\"" + ManyAttributes(count - 1) + "/>\n</HardwareConfig>\n";
}

// A file with count namespace declarations, one on each of count nested elements from
// line 2 on.
std::string NamespaceDeclarations(int count)
{
    std::string text = "<HardwareConfig>";
    for (int i = 0; i < count; ++i)
        text += "\n<e xmlns:n" + std::to_string(i) + "=\"urn:n\">";
    for (int i = 0; i < count; ++i)
        text += "</e>";
    // ConfigInfo follows all the closing tags, so its Revision is read whenever the declarations
    // are accepted.
    return text + "<ConfigInfo Revision=\"R\"/></HardwareConfig>\n";
}

// A file whose document type declaration (line 1) holds the internal subset given.
std::string DocumentType(const std::string& subset)
{
    return "<!DOCTYPE HardwareConfig [" + subset + "]>\n<HardwareConfig><ConfigInfo Revision=\"R\"/></HardwareConfig>\n";
}

std::string AttributeDefaults(int count) { return "\n" + AttributeList("x", count) + "\n"; }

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
    // Entity l0 is "lol"; each later level refers to the one before ten times, so l9 stands for
    // 10^9 copies, about 3 GB of text, if expansion is not stopped.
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
    // The padding sits inside an XML comment and is all 'x', never a double dash, so the file
    // stays well formed at any size.
    const std::string head = "<HardwareConfig><ConfigInfo Revision=\"big\"/><!--";
    const std::string tail = "--></HardwareConfig>";
    // size must be at least the head and tail lengths together, or the unsigned subtraction wraps.
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// One row of the reader table; rows are written positionally, so the fields after revision may be
// left out.
struct ReaderCase {
    const char* name;
    // Lays out the configuration path; "" is left as it is.
    std::function<void(const std::string& path, const TempDir& dir)> layout;
    // What ConfigFileExists must answer; the loop of links counts as absent.
    bool exists;
    // What ParseFile must return; it stays false when exists is false, as no parse runs.
    bool result;
    // Error lines, with "@" standing for the configuration path.
    std::vector<std::string> errors;
    std::string fatal; // the fatal message, "" for none
    // Expected Version_HardwareConfigRev after the parse; compared only when the file exists.
    std::string revision;
    std::string hardwareConfig = "";
    // A text that must appear nowhere in what the reader took from the file: the
    // document libxml2 made of it, the items, the log.
    std::string neverRead = "";
};

// Captures content by value, since the lambda runs later, inside the case loop.
std::function<void(const std::string&, const TempDir&)> File(const std::string& content)
{
    return [content](const std::string& path, const TempDir&) { WriteFile(path, content); };
}

// Every section the reader knows, once each, in the same order GetContainers gives them.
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
        // Only the first "@" is replaced; each expected line names the path at most once.
        const auto at = text.find('@');
        return at == std::string::npos ? text : text.replace(at, 1, path);
    }
};

TEST_F(Reader, FilesToLogLinesFatalReportsAndItems)
{
    // Each row gives, in order: name, layout, exists, result, error lines, fatal message,
    // revision, then optionally the HW_Config value and a marker that must never be read.
    const ReaderCase cases[] = {
        {"missing file", nullptr, false, false, {}, "", ""},
        {"not XML", File("hello"), true, false, {"XML: @:1: Start tag expected, '<' not found"},
         Unread("@:1: Start tag expected, '<' not found"), ""},
        {"truncated element", File("<HardwareConfig>\n<ConfigInfo Revision=\"R\"/>\n<Modules"), true, false,
         {"XML: @:3: Couldn't find end of Start Tag Modules line 3"},
         Unread("@:3: Couldn't find end of Start Tag Modules line 3"), ""},
        {"root in other letter case", File("<hardwareconfig><ConfigInfo Revision=\"R\"/></hardwareconfig>"), true, false, {},
         "XML: Invalid XML File Structure Detected (element hardwareconfig, line 1)", ""},
        {"root with only comments", File("<HardwareConfig><!-- nothing -->\n text </HardwareConfig>"), true, true, {}, "", ""},
        {"all sections", File(Sections), true, true, {}, "", "B", "12"},
        {"unknown element between sections",
         File("<HardwareConfig>\n  <Logic/>\n  <Foo/>\n  <ConfigInfo Revision=\"after\"/>\n</HardwareConfig>"), true, true,
         {"XML: Unknown Type in XML File: Foo:LINE 3"}, "", "after"},
        {"two ConfigInfo sections",
         File("<HardwareConfig><ConfigInfo HW_Config=\"1\" Revision=\"A\"/><ConfigInfo HW_Config=\"2\" Revision=\"B\"/>"
              "</HardwareConfig>"),
         true, true, {}, "", "B", "2"},
        {"billion laughs", File(BillionLaughs()), true, false, {"XML: @:13: Detected an entity reference loop"},
         Unread("@:13: Detected an entity reference loop"), ""},
        {"external entity in an attribute",
         File("<!DOCTYPE HardwareConfig [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
              "<HardwareConfig><ConfigInfo Revision=\"&x;\"/></HardwareConfig>"),
         true, false, {"XML: @:2: Attribute references external entity 'x'"},
         Unread("@:2: Attribute references external entity 'x'"), ""},
        // Were the entities substituted, the file's own Revision would be followed by the
        // one in leak.xml, and its text would stand in the document and the items.
        {"external entity in content",
         [](const std::string& path, const TempDir& dir) {
             WriteFile(dir.File("leak.xml"), "<ConfigInfo Revision=\"leaked-7f3a\" HW_Config=\"leaked-7f3a\"/>");
             WriteFile(path, "<!DOCTYPE HardwareConfig [<!ENTITY x SYSTEM \"" + dir.File("leak.xml") +
                                 "\"><!ENTITY n SYSTEM \"http://127.0.0.1:9/n.xml\">]>\n"
                                 "<HardwareConfig><ConfigInfo Revision=\"own\"/>&x;&n;</HardwareConfig>");
         },
         true, true, {}, "", "own", "", "leaked-7f3a"},
        {"depth 300", File(Nested(300)), true, false, {"XML: @:1: Excessive depth in document: 256 use XML_PARSE_HUGE option"},
         Unread("@:1: Excessive depth in document: 256 use XML_PARSE_HUGE option"), ""},
        {"9 MiB", File(FileOfSize(9 * 1024 * 1024)), true, false,
         {"XML: @ is 9437184 bytes, larger than the limit of 8388608"},
         Unread("@ is 9437184 bytes, larger than the limit of 8388608"), ""},
        {"exactly 8 MiB", File(FileOfSize(8 * 1024 * 1024)), true, true, {}, "", "big"},
        // libxml2 checks every attribute against every other: 200,000 would take minutes.
        {"200,000 attributes on one element", File(Attributes(200000)), true, false,
         {"XML: @:2: element ConfigInfo has more than 256 attributes"},
         Unread("@:2: element ConfigInfo has more than 256 attributes"), ""},
        {"257 attributes", File(Attributes(257)), true, false, {"XML: @:2: element ConfigInfo has more than 256 attributes"},
         Unread("@:2: element ConfigInfo has more than 256 attributes"), ""},
        {"256 attributes", File(Attributes(256)), true, true, {}, "", "R"},
        {"65 namespace declarations", File(NamespaceDeclarations(65)), true, false,
         {"XML: @:66: element e declares a namespace beyond the 64 a file may declare"},
         Unread("@:66: element e declares a namespace beyond the 64 a file may declare"), ""},
        {"64 namespace declarations", File(NamespaceDeclarations(64)), true, true, {"XML: Unknown Type in XML File: e:LINE 2"}, "",
         "R"},
        {"17 attribute defaults", File(DocumentType(AttributeDefaults(17))), true, false,
         {"XML: @:2: document type declaration gives more than 16 attribute defaults"},
         Unread("@:2: document type declaration gives more than 16 attribute defaults"), ""},
        {"16 attribute defaults", File(DocumentType(AttributeDefaults(16))), true, true, {}, "", "R"},
        {"document type larger than 16 KiB", File(DocumentType("<!--" + std::string(16 * 1024, 'x') + "-->")), true, false,
         {"XML: @:1: document type declaration larger than 16384 bytes"},
         Unread("@:1: document type declaration larger than 16384 bytes"), ""},
        // libxml2's message carries a line break before the bytes it names.
        {"bytes that are not UTF-8", File("<HardwareConfig>\n<ConfigInfo Revision=\"\xE9t\xE9\"/>\n</HardwareConfig>\n"), true,
         false, {"XML: @:2: Input is not proper UTF-8, indicate encoding ! Bytes: 0xE9 0x74 0xE9 0x22"},
         Unread("@:2: Input is not proper UTF-8, indicate encoding ! Bytes: 0xE9 0x74 0xE9 0x22"), ""},
        {"path is a directory", [](const std::string& path, const TempDir&) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }, true,
         false, {"XML: cannot read @: Is a directory"}, Unread("cannot read @: Is a directory"), ""},
        {"loop of links",
         [](const std::string& path, const TempDir& dir) {
             ASSERT_EQ(symlink(dir.File("b").c_str(), path.c_str()), 0);
             ASSERT_EQ(symlink(path.c_str(), dir.File("b").c_str()), 0);
         },
         false, false, {"XML: cannot access @: Too many levels of symbolic links"},
         Unread("cannot access @: Too many levels of symbolic links"), ""},
    };

    // Each case gets its own directory, so files and links from one case never reach the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string configFile = dir.File("8350_Config.xml");
        if (c.layout)
            c.layout(configFile, dir);
        // The fatal flag and the log persist in the bench between cases, so both are reset before
        // the parse.
        factory.Get<bool>("FatalSystemError")->Write(false);
        log.Clear();

        bool result = false;
        // Only a file that ConfigFileExists accepts is parsed, so the missing file and the loop of
        // links produce no parse errors.
        const bool exists = ConfigFileExists(configFile);
        // A sentinel that would stand out in a failure message if the items were never read.
        std::string revision = "<never declared>";
        std::string hardwareConfig;
        if (exists) {
            // The parser gets default services and a null behaviour list; the cases here look only
            // at what the parse itself leaves.
            XML::ConfigParser parser({});
            result = parser.ParseFile(configFile, std::make_shared<SystemModuleList>(), nullptr);
        }
        // The items are read when a parse ran or a revision is expected, but compared below only
        // when the file existed.
        if (exists || c.revision != "") {
            revision = factory.Get<std::string>("Version_HardwareConfigRev")->Read();
            hardwareConfig = factory.Get<std::string>("Version_HardwareConfig")->Read();
        }

        EXPECT_EQ(exists, c.exists);
        EXPECT_EQ(result, c.result);
        std::vector<std::string> errors;
        for (const auto& line : c.errors)
            errors.push_back(Replace(line, configFile));
        // Errors() is compared whole, so an extra or reordered line fails the case as much as a
        // missing one.
        EXPECT_EQ(Errors(), errors);
        for (const auto& line : log.Lines())
            EXPECT_EQ(line.text.find_first_of("\r\n"), std::string::npos) << "one log line: " << line.text;
        EXPECT_EQ(Fatal(), !c.fatal.empty());
        if (c.fatal.empty()) {
            EXPECT_TRUE(Criticals().empty());
        } else {
            // A fatal report is exactly two critical lines: where in the code it was raised, then
            // the message.
            ASSERT_EQ(Criticals().size(), 2u);
            EXPECT_NE(Criticals()[0].find(".cpp:"), std::string::npos) << "the reporting code's location: " << Criticals()[0];
            EXPECT_EQ(Criticals()[1], "FATAL ERROR: " + Replace(c.fatal, configFile));
        }
        if (!c.neverRead.empty()) {
            // Gathers everything the reader could have carried the marker into: both items and
            // every log line.
            std::string read = revision + "\n" + hardwareConfig + "\n";
            for (const auto& line : log.Lines())
                read += line.text + "\n";
            // The file is parsed again on its own to dump the document as libxml2 builds it;
            // substituted entities would put the marker into that dump.
            if (const auto document = XML::XmlDocument::ReadFile(configFile)) {
                xmlChar* dumped = nullptr;
                int size = 0;
                xmlDocDumpMemory(document->Root()->doc, &dumped, &size);
                read += std::string(reinterpret_cast<const char*>(dumped), static_cast<std::size_t>(size));
                // The dump buffer is allocated by libxml2 and is released with xmlFree.
                xmlFree(dumped);
            } else {
                ADD_FAILURE() << "the file is read again for its document";
            }
            EXPECT_EQ(read.find(c.neverRead), std::string::npos) << read;
        }
        if (exists) {
            EXPECT_EQ(revision, c.revision);
            EXPECT_EQ(hardwareConfig, c.hardwareConfig);
            // The build and update passes run whenever the file was read, even when a section
            // failed; only a fatal read skips them.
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
    const std::string configFile = dir.File("8350_Config.xml");
    // HW_Config="1.5" makes the first ConfigInfo fail; the Logic and second ConfigInfo sections
    // still follow it.
    WriteFile(configFile, "<HardwareConfig>\n<ConfigInfo HW_Config=\"1.5\"/>\n<Logic/>\n"
                          "<ConfigInfo Revision=\"D\"/>\n</HardwareConfig>\n");
    XML::ConfigParser parser({});
    // The failed section makes ParseFile return false without stopping the sections after it.
    EXPECT_FALSE(parser.ParseFile(configFile, std::make_shared<SystemModuleList>(), nullptr));
    EXPECT_EQ(factory.Get<std::string>("Version_HardwareConfigRev")->Read(), "D");
    // The bad number sets nothing, and the second ConfigInfo gives no HW_Config, so the item stays
    // empty.
    EXPECT_EQ(factory.Get<std::string>("Version_HardwareConfig")->Read(), "");
    EXPECT_TRUE(log.Contains("Updating Behaviors"));
    EXPECT_FALSE(Fatal()) << "a bad configuration number is not reported";
}

TEST_F(Reader, SectionsInPassOrder)
{
    XML::ConfigParser parser({});
    std::vector<std::string> names;
    for (const auto& container : parser.GetContainers())
        names.push_back(container->GetName());
    // The expected order matches the order of the sections in the Sections file above.
    EXPECT_EQ(names, (std::vector<std::string>{"ConfigInfo", "Implements", "Modules", "Logic", "Spreader", "Truck"}));
}

// A spreader section whose line 3 binds the auger's output to port 1 of 10-port module 1,
// and whose line 4 holds more.
std::string Spreader(const std::string& more)
{
    return "<HardwareConfig>\n<Spreader>\n"
           "<SpreaderOutput Type=\"AugerForward\"><ValveOutput Part=\"10-Port\" Module=\"1\" Output=\"1\" Name=\"Auger\"/>"
           "</SpreaderOutput>\n" +
           more + "\n</Spreader>\n</HardwareConfig>\n";
}

std::string ChainUnder(const std::string& outputType, const std::string& chainType)
{
    return Spreader("<SpreaderOutput Type=\"" + outputType + "\"><SpreaderOutputChain Type=\"" + chainType +
                    "\"/></SpreaderOutput>");
}

std::string Dropped(int from, int to)
{
    // The usage codes are those the parser gave each end of the chain, and the text keeps its two
    // spaces before LINE.
    return "SpreaderOutputChain - Chain from usage " + std::to_string(from) + " to usage " + std::to_string(to) +
           " dropped: no proportional output  LINE: 4";
}

struct StartupCase {
    const char* name;
    std::string file;
    std::vector<std::string> errors;
    // The fatal messages (their last line: a caught exception's text begins with where
    // it was thrown).
    std::vector<std::string> fatal;
    // The output chains built, as "Chain <in>-><out>".
    std::vector<std::string> chains;
};

class StartupRead : public StartupReadBench {
protected:
    std::vector<std::string> FatalLastLines() const
    {
        std::vector<std::string> lines;
        // With no line break rfind returns npos, and npos + 1 wraps to 0, so the whole message is
        // kept.
        for (const auto& message : FatalMessages())
            lines.push_back(message.substr(message.rfind('\n') + 1));
        return lines;
    }
};

// What a file leaves after the parse and the walk of the lists with the validator, as the
// start-up reads it: the walk ends normally, and every report names where its cause
// stands.
TEST_F(StartupRead, FilesToReportsAfterTheParseAndTheWalk)
{
    const std::string unplacedPart = "SystemModuleList: Attempt to create another CoreTesterModule"
                                     " (element ValveOutput, attribute Part, line 4)";
    // As the expected messages show, Prewet and AugerForward are usages 12 and 2, an unknown name
    // becomes 0, and OnOff, Switch and Joystick are 11, 17 and 10.
    const StartupCase cases[] = {
        {"chain of the prewet into the auger", ChainUnder("Prewet", "AugerForward"), {}, {}, {"Chain 12->2"}},
        // The valve module would be given usage 0 for its auger output, which no usage
        // table knows: the walk threw.
        {"chain under an unknown output type", ChainUnder("Prewett", "AugerForward"),
         {"Spreader Output XML - Unknown Type: Prewett  LINE: 4", Dropped(0, 2)}, {}, {}},
        {"chain under an OnOff output", ChainUnder("OnOff", "AugerForward"),
         {"Spreader Output XML - Unknown Type: OnOff  LINE: 4", Dropped(11, 2)}, {}, {}},
        {"chain under a Switch output", ChainUnder("Switch", "AugerForward"),
         {"Spreader Output XML - Unknown Type: Switch  LINE: 4", Dropped(17, 2)}, {}, {}},
        {"chain to an OnOff usage", ChainUnder("Prewet", "OnOff"), {Dropped(12, 11)}, {}, {}},
        {"ValveOutput without its Part",
         Spreader("<SpreaderOutput Type=\"Prewet\"><ValveOutput Module=\"1\" Output=\"2\" Name=\"Prewet\"/></SpreaderOutput>"),
         {}, {unplacedPart}, {}},
        {"ValveOutput with an unknown Part",
         Spreader("<SpreaderOutput Type=\"Prewet\"><ValveOutput Part=\"10-port\" Module=\"1\" Output=\"2\"/></SpreaderOutput>"),
         {}, {"XML Parsing - Unknown module description: 10-port (element ValveOutput, attribute Part, line 4)", unplacedPart}, {}},
        // Kept as its low eight bits (port 44), which is worth a line.
        {"byte attribute of 300",
         Spreader("<SpreaderOutput Type=\"Prewet\"><ValveOutput Part=\"10-Port\" Module=\"1\" Output=\"300\"/></SpreaderOutput>"),
         {"Conversion to unsigned char (byte) - 300 out of range, 44 used (element ValveOutput, attribute Output, line 4)"}, {},
         {}},
        {"byte attribute that is no number",
         Spreader("<SpreaderOutput Type=\"Prewet\"><ValveOutput Part=\"10-Port\" Module=\"1x\" Output=\"2\"/></SpreaderOutput>"),
         {}, {"Conversion to unsigned char (byte) - Bad Lexical Cast (element ValveOutput, attribute Module, line 4)"}, {}},
        {"attribute without text",
         "<!DOCTYPE HardwareConfig [<!ENTITY one \"1\">]>\n" +
             Spreader("<SpreaderOutput Type=\"Prewet\"><ValveOutput Part=\"10-Port\" Module=\"&one;\"/></SpreaderOutput>"),
         {}, {"Node was not type text. -- XML Property: Module (element ValveOutput, attribute Module, line 5)"}, {}},
        // The usage Joystick has no duty item to follow, nor a chained input to drive: the
        // chain stands, inert at that end.
        {"chain from Type Joystick", ChainUnder("Joystick", "Spinner1"),
         {"Spreader Output XML - Unknown Type: Joystick  LINE: 4", "SpreaderOutputChain - Invalid input type: 10  LINE: 4"},
         {},
         {"Chain 10->13"}},
        {"chain to Type Joystick", ChainUnder("Prewet", "Joystick"),
         {"SpreaderOutputChain - Invalid output type: 10  LINE: 4"},
         {},
         {"Chain 12->10"}},
        {"joystick number out of range",
         "<HardwareConfig>\n<Modules>\n<TZLR Module=\"1\">\n<Joystick Number=\"0\" Type=\"FB\"/>\n</TZLR>\n</Modules>\n"
         "</HardwareConfig>\n",
         {"Switch List empty  LINE: 3"}, {"JoystickXML::GetJsBitMask(): Invalid JS Number! (element Joystick, attribute Number, line 4)"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Read(c.file);
        // Nothing may be thrown out of the parse or the walk, whatever the file holds.
        EXPECT_EQ(outcome.escaped, "");
        EXPECT_EQ(Errors(), c.errors);
        // Only the last line of each fatal message is compared, since the lines before it name
        // where in the code it was raised.
        EXPECT_EQ(FatalLastLines(), c.fatal);
        for (const auto& line : log.Lines())
            EXPECT_EQ(line.text.find_first_of("\r\n"), std::string::npos) << "one log line: " << line.text;
        EXPECT_EQ(Fatal(), !c.fatal.empty());
        // A dropped chain leaves no entry, so only the chains that stand are listed.
        EXPECT_EQ(BehaviourRecorder::Of(*behaviours), c.chains);
    }
}

TEST_F(StartupRead, TheDisplayListsStartEmptyAtEveryRead)
{
    const char* const lists[] = {"MomentarySwitches", "FloatNames", "PressureNames", "AutoRecallInputs"};
    // Each list is given stale text first, so an empty result below shows the read cleared it
    // rather than leaving it alone.
    for (const char* list : lists)
        factory.Get<std::string>(list)->Write("from an earlier start");

    ASSERT_EQ(Read(SampleFile("modules.xml")).escaped, "");
    EXPECT_EQ(factory.Get<std::string>("MomentarySwitches")->Read(), "Varkstell1_SW1-Horn,TZLR1_SW1_FW-Raise,TZLR1_SW1_BK-Lower");
    EXPECT_EQ(factory.Get<std::string>("PressureNames")->Read(), "") << "the sample has no pressure float";
    EXPECT_NE(factory.Get<std::string>("FloatNames")->Read().find("PlowFloat"), std::string::npos);
    EXPECT_NE(factory.Get<std::string>("AutoRecallInputs")->Read().find("GateRaiseRecall"), std::string::npos);

    // A file with modules but no switches, floats or auto-recalls must leave every list empty.
    ASSERT_EQ(Read("<HardwareConfig><Modules><Hub/></Modules></HardwareConfig>").escaped, "");
    for (const char* list : lists)
        EXPECT_EQ(factory.Get<std::string>(list)->Read(), "") << list;
}

// Every reading hands what it builds to the services it is given: two readings in one
// process (a test after another, or two configurations) keep their implements, float
// delays and auto-recalls apart, and neither takes the other's names for duplicates.
TEST_F(StartupRead, TwoReadingsHandWhatTheyBuildToTheirOwnServices)
{
    // One implement, one float and one auto-recall, so a second reading meets the same names as
    // the first.
    WriteFile(configFile, "<HardwareConfig>\n"
                          "<Implements><Implement Name=\"Front\" Number=\"1\"><Application Feature=\"Granular\"/>"
                          "</Implement></Implements>\n"
                          "<Modules><TZLR Module=\"1\"><Switch Number=\"1\" Type=\"(ON)-OFF-(ON)\"><Forward Name=\"Raise\">"
                          "<Float Type=\"Power\" Name=\"GateFloat\"/><AutoRecall Name=\"GateRaiseRecall\"/></Forward>"
                          "<Backward Name=\"Lower\"/></Switch></TZLR></Modules>\n"
                          "</HardwareConfig>\n");
    struct Reading {
        XML::ParseContext services;
        std::shared_ptr<SystemModuleList> modules = std::make_shared<SystemModuleList>();
        std::shared_ptr<SystemBehaviorList> behaviours = std::make_shared<SystemBehaviorList>();
    };
    // Each call makes fresh services and lists and a parser bound to them.
    const auto read = [this] {
        // The services are given positionally: implements first, then the auto-recall updater,
        // then the float updater.
        Reading reading{{std::make_shared<ImplementSupervisor>(devices), std::make_shared<TimedBehaviorUpdater<AutoRecall>>(),
                         std::make_shared<TimedBehaviorUpdater<Float>>()}};
        XML::ConfigParser parser(reading.services);
        parser.ParseFile(configFile, reading.modules, reading.behaviours);
        return reading;
    };
    const Reading first = read();
    const Reading second = read();
    for (const Reading* reading : {&first, &second}) {
        ASSERT_EQ(reading->services.implements->GetImplements().size(), 1u);
        EXPECT_EQ(reading->services.implements->GetImplements().front()->GetName(), "Front");
        EXPECT_TRUE(reading->services.floats->Contains("GateFloat"));
        EXPECT_TRUE(reading->services.autoRecalls->Contains("GateRaiseRecall"));
    }
    // Distinct implement objects show that the second reading built its own rather than finding
    // the first's.
    EXPECT_NE(first.services.implements->GetImplements().front(), second.services.implements->GetImplements().front());
    // The duplicate flags stay clear although both readings carry the same names.
    EXPECT_FALSE(factory.Get<bool>("DuplicateFloatName")->Read());
    EXPECT_FALSE(factory.Get<bool>("DuplicateAutoRecallName")->Read());
    EXPECT_FALSE(Fatal());
}

} // namespace
