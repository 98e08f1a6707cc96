/*
 * Checks what the spreader section reader makes of each kind of child: outputs with their valves
 * and chains, statuses and states, header bars and feedback chains. Each test reads a Spreader
 * text through the bench's Read, which populates the section and runs its passes. It then looks at
 * the registered outputs, the recorded behaviours, the port an item drives, and the logged errors
 * and fatal messages. Table-driven cases share one bench, so each case clears the log, and where
 * it matters the behaviour list, before its read.
 */
#include "CoreData/Enumerations.h"
#include "CoreData/Timestamped.h"
#include "behaviours/SpreaderFeedback.h"
#include "BuildBench.h"
#include "XML/Parsers/Spreader/HeaderBarXML.h"
#include "XML/Parsers/Spreader/SpreaderFeedbackChainXML.h"
#include "XML/Parsers/Spreader/SpreaderOutputChainXML.h"
#include "XML/Parsers/Spreader/SpreaderOutputXML.h"
#include "XML/Parsers/Spreader/SpreaderSignalXML.h"
#include "XML/Parsers/Spreader/SpreaderXML.h"
#include "XML/Parsers/ValveOutputXML.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using coredata::test::BehaviourRecorder;
using coredata::test::BuildBench;
using XML::SpreaderXML;

// Part numbers the tests use to find the valve modules that Part="10-Port" and Part="20-Port"
// elements build; ValveModule and PortAfter take them with the module and output number.
constexpr unsigned int TenPort = 3306417;
constexpr unsigned int TwentyPort = 57203;

using Spreader = BuildBench;

std::string Section(const std::string& body) { return "<Spreader>\n" + body + "</Spreader>"; }

// One spreader output element with a valve output on port 1 of 10-port module 1.
std::string Output(const std::string& type, const std::string& inner = "")
{
    return "  <SpreaderOutput Type=\"" + type + "\">" + inner +
           "<ValveOutput Part=\"10-Port\" Module=\"1\" Output=\"1\" Name=\"Out\"/></SpreaderOutput>\n";
}

TEST_F(Spreader, EachOutputTypeDrivesItsValveWithItsUsageAndDutyItem)
{
    struct Case {
        const char* type;
        int usage;
        const char* item; // in-process duty
        int outputType; // the list the valve registers in
        std::vector<std::string> errors;
    };
    // Joystick has a usage (10) and an output list, yet the output element reports it as unknown
    // and leaves its duty item empty; the valve is still made and registered as Out.
    const Case cases[] = {
        {"Dust", 9, "DustControlOutputDC", OutputType_DustControl, {}},
        {"AugerForward", 2, "AugerForwardOutputDC", OutputType_AugerForward, {}},
        {"TowAuger", 19, "TP_AugerForwardOutputDC", OutputType_TowPlowAuger, {}},
        {"TowSpinner", 20, "TP_Spinner1OutputDC", OutputType_TowPlowSpinner, {}},
        {"Joystick", 10, "", OutputType_Joystick, {"Spreader Output XML - Unknown Type: Joystick  LINE: 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        log.Clear();
        bool result = true;
        auto section = Read<SpreaderXML>(Section(Output(c.type)), &result);
        EXPECT_TRUE(result) << "the section does not look at its children's results";
        ASSERT_EQ(section->GetOutputs().size(), 1u);
        const auto& output = *section->GetOutputs().front();
        EXPECT_EQ(output.GetUsage(), c.usage);
        EXPECT_EQ(output.GetItemName(), c.item);
        ASSERT_TRUE(output.GetValve());
        EXPECT_EQ(output.GetValve()->GetUsage(), c.usage) << "the valve is built even for a rejected Type";
        EXPECT_EQ(ValidOutputs(c.outputType), std::vector<std::string>{"Out"});
        EXPECT_EQ(PortAfter<int>(TenPort, 1, 1, c.item, true, 100), 75) << "the port follows the duty (20..75)";
        EXPECT_EQ(PortAfter<int>(TenPort, 1, 1, c.item, true, 0), 0);
        EXPECT_EQ(Errors(), c.errors);
        EXPECT_FALSE(Fatal());
    }
}

TEST_F(Spreader, ChainsAreMadeFromTheEnclosingOutputsCodeAfterTheHeaderBars)
{
    struct Case {
        const char* body;
        std::vector<std::string> behaviours;
        std::vector<std::string> errors;
    };
    // A chain's first usage comes from the enclosing output's Type and the second from its own.
    // AugerForward (2) to TowAuger (19) gives Chain 2->19, Prewet is 12 and OnOff 11, and an
    // unknown Type on either side gives 0. The header bar is recorded before the chain though it
    // stands later in the text.
    const Case cases[] = {
        {"<SpreaderOutput Type=\"AugerForward\"><SpreaderOutputChain Type=\"TowAuger\"/></SpreaderOutput>\n"
         "<HeaderBar Number=\"7\"/>\n",
         {"HeaderBar 7", "Chain 2->19"},
         {}},
        {"<SpreaderOutput Type=\"Prewet\"/>\n", {}, {}},
        // A usage without proportional output kinds at either end: the valve module could
        // not take the chain, which is dropped.
        {"<SpreaderOutput Type=\"Prewet\"><SpreaderOutputChain Type=\"OnOff\"/></SpreaderOutput>\n",
         {},
         {"SpreaderOutputChain - Chain from usage 12 to usage 11 dropped: no proportional output  LINE: 2"}},
        {"<SpreaderOutput Type=\"Prewet\"><SpreaderOutputChain Type=\"Auger\"/></SpreaderOutput>\n",
         {},
         {"SpreaderOutputChainXML::PopulateFromXML - Unknown type: Auger  LINE: 2",
          "SpreaderOutputChain - Chain from usage 12 to usage 0 dropped: no proportional output  LINE: 2"}},
        {"<SpreaderOutput Type=\"Bogus\"><SpreaderOutputChain Type=\"Spinner1\"/></SpreaderOutput>\n",
         {},
         {"Spreader Output XML - Unknown Type: Bogus  LINE: 2",
          "SpreaderOutputChain - Chain from usage 0 to usage 13 dropped: no proportional output  LINE: 2"}},
        // Joystick has a proportional output kind: the chain stands, inert on its input side.
        {"<SpreaderOutput Type=\"Joystick\"><SpreaderOutputChain Type=\"Spinner1\"/></SpreaderOutput>\n",
         {"Chain 10->13"},
         {"Spreader Output XML - Unknown Type: Joystick  LINE: 2", "SpreaderOutputChain - Invalid input type: 10  LINE: 2"}},
        {"<SpreaderOutput Type=\"Prewet\"><SpreaderOutputChain Type=\"Joystick\"/></SpreaderOutput>\n",
         {"Chain 12->10"},
         {"SpreaderOutputChain - Invalid output type: 10  LINE: 2"}},
        {"<SpreaderOutput Type=\"Prewet\"><SpreaderOutputChain Type=\"Prewet\"/></SpreaderOutput>\n", {"Chain 12->12"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        log.Clear();
        // A fresh behaviour list per case, so the recording holds only this case's header bars and
        // chains.
        behaviours = std::make_shared<SystemBehaviorList>();
        Read<SpreaderXML>(Section(c.body));
        std::vector<std::string> seen;
        for (const auto& entry : BehaviourRecorder::Of(*behaviours))
            seen.push_back(entry);
        EXPECT_EQ(seen, c.behaviours);
        EXPECT_EQ(Errors(), c.errors);
    }
}

TEST_F(Spreader, ASecondValveOutputReplacesTheFirst)
{
    // Both valve outputs are read, but the output keeps only the last. Second, on 20-port module
    // 1, output 2, is the one registered as a Spinner1 output, and the unknown Foo child is logged
    // against the element's line.
    auto section = Read<SpreaderXML>(Section("<SpreaderOutput Type=\"Spinner1\">"
                                             "<ValveOutput Part=\"10-Port\" Module=\"1\" Output=\"1\" Name=\"First\"/>"
                                             "<ValveOutput Part=\"20-Port\" Module=\"1\" Output=\"2\" Name=\"Second\"/>"
                                             "<Foo/></SpreaderOutput>\n"));
    EXPECT_EQ(ValidOutputs(OutputType_Spinner1), std::vector<std::string>{"Second"});
    EXPECT_FALSE(ValveModule(TenPort, 1)) << "the first valve output never reaches the module pass";
    // The surviving valve follows the Spinner1 duty item: 100 in gives 75 on port 2.
    EXPECT_EQ(PortAfter<int>(TwentyPort, 1, 2, "Spinner1OutputDC", true, 100), 75);
    EXPECT_EQ(Errors(), std::vector<std::string>{"SpreaderOutput unknown child tag: Foo  LINE: 2"});
}

TEST_F(Spreader, StatusAndStateItemsDriveTheirValvesAndInputs)
{
    struct Case {
        const char* body;
        const char* item;
        bool local;
        int outputType; // OnOff for states, Switch for statuses
    };
    // States register their valves as on/off outputs and statuses as switch outputs. local tells
    // whether the item is in-process or in the store; GateHigh is the only in-process one here.
    const Case cases[] = {
        {"<SpreaderStatus Type=\"TowAugerOn\">", "TP_AugerOnState", false, OutputType_Switch},
        {"<SpreaderStatus Type=\"SpreaderOn\">", "SpreaderPower", false, OutputType_Switch},
        {"<SpreaderState Type=\"GateHigh\">", "GateHighOutput", true, OutputType_OnOff},
        {"<SpreaderState Type=\"SpinnerLeft\">", "DirSpnLeftOutput", false, OutputType_OnOff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Takes the element name from the opening tag, from after '<' up to the first space, to
        // write the closing tag: "<SpreaderState Type=..." gives SpreaderState.
        const std::string element = std::string(c.body).substr(1, std::string(c.body).find(' ') - 1);
        auto section = Read<SpreaderXML>(Section(std::string(c.body) +
                                                 "<ValveOutput Part=\"10-Port\" Module=\"1\" Output=\"4\" Name=\"" +
                                                 c.item + "\"/></" + element + ">\n"));
        // Statuses and states are kept in separate lists and each case has one element, so
        // whichever list is non-empty holds it.
        const XML::SpreaderSignalXML& signal = section->GetStatuses().empty()
                                                   ? static_cast<const XML::SpreaderSignalXML&>(*section->GetStates().front())
                                                   : *section->GetStatuses().front();
        EXPECT_EQ(signal.GetItemName(), c.item);
        EXPECT_EQ(signal.IsLocal(), c.local);
        const auto valid = ValidOutputs(c.outputType);
        EXPECT_NE(std::find(valid.begin(), valid.end(), c.item), valid.end());
        EXPECT_EQ(PortAfter<bool>(TenPort, 1, 4, c.item, c.local, true), 100);
        EXPECT_EQ(PortAfter<bool>(TenPort, 1, 4, c.item, c.local, false), 0);
    }
    EXPECT_TRUE(Errors().empty());
    EXPECT_FALSE(Fatal());
}

TEST_F(Spreader, BrokenStatusAndStateElementsBindNothing)
{
    bool result = true;
    // An unknown Type (Bogus) and a wrongly cased one (gatehigh) leave the signal without an item
    // name, so its children are not bound, not even the valve on output 4. An unknown child is
    // logged under SpreaderState for a state but under Input for a status.
    auto section = Read<SpreaderXML>(Section("<SpreaderStatus Type=\"Bogus\"><HeaderBarInput Number=\"3\"/></SpreaderStatus>\n"
                                             "<SpreaderState Type=\"gatehigh\">"
                                             "<ValveOutput Part=\"10-Port\" Module=\"1\" Output=\"4\" Name=\"G\"/>"
                                             "</SpreaderState>\n"
                                             "<SpreaderState Type=\"GateLow\"><Foo/></SpreaderState>\n"
                                             "<SpreaderStatus Type=\"AugerOn\"><Bar/></SpreaderStatus>\n"),
                                     &result);
    EXPECT_TRUE(result);
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "Spreader Status XML - Unknown Type: Bogus  LINE: 2",
                            "SpreaderStatus without an item name: children not bound  LINE: 2",
                            "Spreader State XML - Unknown Type: gatehigh  LINE: 3",
                            "SpreaderState without an item name: children not bound  LINE: 3",
                            "SpreaderState unknown child tag: Foo  LINE: 4",
                            "Input unknown child tag: Bar  LINE: 5",
                        }));
    EXPECT_FALSE(ValveModule(TenPort, 1)) << "no valve output reached the module pass";
    EXPECT_FALSE(Fatal());
}

TEST_F(Spreader, AStatusItemTheStoreLacksIsReportedAgainstItsElementAndSkipped)
{
    // bare declares only FatalSystemError, then the module items are declared again and a fresh
    // module list is made. The CrossLeft status item is not among them, so the read must raise
    // FatalSystemError in bare.
    coredata::test::LocalTestFactory bare;
    bare.Declare<bool>("FatalSystemError", false);
    DeclareModuleItems();
    modules = std::make_shared<SystemModuleList>();
    Read<SpreaderXML>(Section("<SpreaderStatus Type=\"CrossLeft\">"
                              "<ValveOutput Part=\"10-Port\" Module=\"1\" Output=\"5\" Name=\"L\"/></SpreaderStatus>\n"
                              "<SpreaderState Type=\"GateLow\">"
                              "<ValveOutput Part=\"10-Port\" Module=\"1\" Output=\"6\" Name=\"G\"/></SpreaderState>\n"));
    ASSERT_TRUE(bare.Get<bool>("FatalSystemError")->Read());
    EXPECT_EQ(PortAfter<bool>(TenPort, 1, 6, "GateLowOutput", true, true), 100) << "the next element is still built";
}

TEST_F(Spreader, HeaderBarNumbersAreBytes)
{
    auto section = Read<SpreaderXML>(Section("<HeaderBar Number=\"300\"/>\n<HeaderBar/>\n<HeaderBar Number=\"12a\"/>\n"
                                             "<HeaderBar Number=\"5\"/>\n"));
    EXPECT_EQ(BehaviourRecorder::Of(*behaviours),
              (std::vector<std::string>{"HeaderBar 44", "HeaderBar 0", "HeaderBar 0", "HeaderBar 5"}));
    EXPECT_EQ(FatalMessages(), std::vector<std::string>{"Conversion to unsigned char (byte) - Bad Lexical Cast"
                                                        " (element HeaderBar, attribute Number, line 4)"});
    EXPECT_EQ(Errors(), std::vector<std::string>{"Conversion to unsigned char (byte) - 300 out of range, 44 used"
                                                 " (element HeaderBar, attribute Number, line 2)"});
    EXPECT_FALSE(factory.Get<bool>("XMLWarning_44")->Read());
}

TEST_F(Spreader, FeedbackChainsNameTheirItemByTheTowRule)
{
    struct Case {
        const char* type;
        const char* item;
    };
    // A leading "Tow", matched with its case, turns into "TP_" and the rest is kept: TowGranular
    // gives TP_GranularFeedbackChainOut, while tow stays as it is. Every name ends in
    // FeedbackChainOut.
    const Case cases[] = {{"Granular", "GranularFeedbackChainOut"},
                          {"TowGranular", "TP_GranularFeedbackChainOut"},
                          {"Tow", "TP_FeedbackChainOut"},
                          {"tow", "towFeedbackChainOut"},
                          {"", "FeedbackChainOut"}};
    for (const auto& c : cases)
        EXPECT_EQ(XML::SpreaderFeedbackChainXML::FeedbackItemName(c.type), c.item) << c.type;

    bool result = true;
    // The second chain's Type is a character reference and the third has no Type; both still
    // count, so three chains are kept and only the unknown Foo child is logged.
    auto section = Read<SpreaderXML>(Section("<SpreaderFeedbackChain Type=\"Direct\"><SpreaderFeedback Type=\"Direct\"/>"
                                             "<Foo/></SpreaderFeedbackChain>\n<SpreaderFeedbackChain Type=\"&#x26;\"/>\n"
                                             "<SpreaderFeedbackChain><SpreaderFeedback Type=\"Prewet\"/></SpreaderFeedbackChain>\n"),
                                     &result);
    EXPECT_TRUE(result);
    ASSERT_EQ(section->GetFeedbackChains().size(), 3u);
    EXPECT_EQ(section->GetFeedbackChains().front()->GetItemName(), "DirectFeedbackChainOut");
    EXPECT_EQ(Errors(), std::vector<std::string>{"SpreaderFeedbackChain unknown child tag: Foo  LINE: 2"});

    // counts is the item named for the Direct feedback kind; writing 42 to the Direct chain's
    // output item must show up in it.
    auto counts = CoreData::LocalFactory::GetDatum<CoreData::Timestamped<int>>(SpreaderFeedback::Kinds().at("Direct"), false);
    CoreData::Timestamped<int> record;
    record.value = 42;
    CoreData::LocalFactory::GetDatum<CoreData::Timestamped<int>>("DirectFeedbackChainOut", false)->Write(record);
    EXPECT_EQ(counts->Read().value, 42);
}

TEST_F(Spreader, UnknownChildrenAreLoggedAndTheRestIsBuilt)
{
    bool result = true;
    auto section = Read<SpreaderXML>(Section("<!-- a comment -->\n<Foo/>\n<HeaderBar Number=\"9\"/>\n<spreaderoutput/>\n"),
                                     &result);
    // Unknown children make the section's populate false, unlike the faults inside its known
    // children above.
    EXPECT_FALSE(result);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"SpreaderXML: Unknown Type in XML File: Foo:LINE 3",
                                                  "SpreaderXML: Unknown Type in XML File: spreaderoutput:LINE 5"}));
    EXPECT_EQ(BehaviourRecorder::Of(*behaviours), std::vector<std::string>{"HeaderBar 9"});

    auto empty = Read<SpreaderXML>("<Spreader/>", &result);
    EXPECT_TRUE(result);
}

TEST_F(Spreader, SeveralSectionsAddToOneContainer)
{
    auto document = Document("<HardwareConfig><Spreader><HeaderBar Number=\"1\"/></Spreader>"
                             "<Spreader><HeaderBar Number=\"2\"/></Spreader></HardwareConfig>");
    SpreaderXML section;
    // Each Spreader child of the root is populated into the same section object and Build runs
    // once, so both sections' header bars come out in document order.
    for (const xmlNode* node = document->Root()->children; node; node = node->next)
        if (section.Matches(node))
            section.Populate(node);
    section.Build(behaviours.get(), modules.get());
    EXPECT_EQ(BehaviourRecorder::Of(*behaviours), (std::vector<std::string>{"HeaderBar 1", "HeaderBar 2"}));
}

} // namespace
