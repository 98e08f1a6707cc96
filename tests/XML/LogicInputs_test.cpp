/*
 * Tests how module inputs that carry AndInput, OrInput, SplitterInput or NotInput usages feed the
 * logic gates built from the Logic section. The LogicInputs bench parses a Modules section and a
 * Logic section in one Run. Each test then writes the named local input items and reads the hub
 * outputs that the gates drive through their HubOutput children. The last test instead populates
 * generic input usages directly on a document with a non-numeric Connection and an entity-valued
 * Number, and checks the fatal messages the conversions leave.
 */
#include "SectionBench.h"
#include "XML/Parsers/Logic/LogicInputXML.h"
#include "XML/Parsers/Logic/LogicXML.h"
#include "XML/Parsers/Modules/ModulesXML.h"

#include <string>
#include <vector>

namespace {

using namespace coredata::test;
using Strings = std::vector<std::string>;

// A configuration of gates and the module inputs that feed them.
class LogicInputs : public SectionBench {
protected:
    // Wraps each fragment in its section element and hands both to a single Run, the Modules
    // section first and the Logic section second; the combined result is kept in ok.
    void Build(const std::string& gates, const std::string& inputs)
    {
        ok = Run({{&modulesSection, "<Modules>" + inputs + "</Modules>"}, {&logic, "<Logic>" + gates + "</Logic>"}});
    }

    XML::ModulesXML modulesSection;
    XML::LogicXML logic;
    // Holds the result of the last Build, and is true until one runs.
    bool ok = true;
};

TEST_F(LogicInputs, AnAndInputBelowAModuleInputFeedsTheGateTheLocalInputItem)
{
    // And 2 gets two AndInput consumers, inputs 3 and 4 of TenPort module 1, so it is on only when
    // both are on. And 3 gets none, so hub output 2 stays off throughout.
    Build("<And Number=\"2\"><HubOutput Output=\"1\"/></And><And Number=\"3\"><HubOutput Output=\"2\"/></And>",
          "<TenPort Module=\"1\"><Input Number=\"3\"><AndInput Number=\"2\"/></Input>"
          "<Input Number=\"4\"><AndInput Number=\"2\"/></Input></TenPort>");
    auto gate2 = modules->GetHubModule()->GetOutputDatum(1);
    auto gate3 = modules->GetHubModule()->GetOutputDatum(2);

    // Input items of TenPort module 1 are named 10P1_IN<n>. With only IN3 on, And 2 is still off.
    Local<bool>("10P1_IN3")->Write(true);
    EXPECT_FALSE(gate2->Read()) << "both inputs of gate 2 must be on";
    Local<bool>("10P1_IN4")->Write(true);
    EXPECT_TRUE(gate2->Read());
    EXPECT_FALSE(gate3->Read()) << "gate 3 has no input";
    Local<bool>("10P1_IN3")->Write(false);
    EXPECT_FALSE(gate2->Read());
    EXPECT_TRUE(ok);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(LogicInputs, EveryGateOfTheKindAndNumberIsFedAndOnlyThose)
{
    // There are two Or gates numbered 3, and hub input 1 feeds both, so hub outputs 1 and 2 follow
    // it. And 3 shares the number but not the kind, so output 3 stays off. Splitter 3 is fed by
    // input 2.
    Build("<Or Number=\"3\"><HubOutput Output=\"1\"/></Or><Or Number=\"3\"><HubOutput Output=\"2\"/></Or>"
          "<And Number=\"3\"><HubOutput Output=\"3\"/></And><Splitter Number=\"3\"><HubOutput Output=\"4\"/></Splitter>",
          "<Hub><Input Number=\"1\"><OrInput Number=\"3\"/></Input>"
          "<Input Number=\"2\"><SplitterInput Number=\"3\"/></Input>"
          "<Input Number=\"3\"><OrInput Number=\"259\"/></Input></Hub>");
    auto hub = modules->GetHubModule();

    Local<bool>("Hub_IN1")->Write(true);
    EXPECT_TRUE(hub->GetOutputDatum(1)->Read());
    EXPECT_TRUE(hub->GetOutputDatum(2)->Read());
    EXPECT_FALSE(hub->GetOutputDatum(3)->Read()) << "an And gate of the number is not an Or";
    Local<bool>("Hub_IN2")->Write(true);
    EXPECT_TRUE(hub->GetOutputDatum(4)->Read());
    Local<bool>("Hub_IN1")->Write(false);
    // Input 1 is cleared first, so output 1 could now be on only through input 3, whose OrInput
    // names Or 259.
    Local<bool>("Hub_IN3")->Write(true);
    EXPECT_FALSE(hub->GetOutputDatum(1)->Read()) << "Number 259 feeds no gate";
    EXPECT_TRUE(Errors().empty());
    EXPECT_FALSE(Fatal());
}

TEST_F(LogicInputs, TheNotInputLinkedLastWins)
{
    // Both hub inputs target Not 1. The expectations show that only input 2, bound last, drives
    // the gate, and that the Connection attribute on input 1 is not read.
    Build("<Not Number=\"1\"><HubOutput Output=\"1\"/></Not>",
          "<Hub><Input Number=\"1\"><NotInput Number=\"1\" Connection=\"x\"/></Input>"
          "<Input Number=\"2\"><NotInput Number=\"1\"/></Input></Hub>");
    auto inverted = modules->GetHubModule()->GetOutputDatum(1);

    // Not 1 inverts input 2, so an off input gives an on output.
    Local<bool>("Hub_IN2")->Write(false);
    EXPECT_TRUE(inverted->Read());
    // Turning input 1 on changes nothing, because its link was replaced by input 2's.
    Local<bool>("Hub_IN1")->Write(true);
    EXPECT_TRUE(inverted->Read()) << "input 1 was replaced";
    Local<bool>("Hub_IN2")->Write(true);
    EXPECT_FALSE(inverted->Read());
    EXPECT_FALSE(Fatal()) << "Connection is not read on a NotInput";
}

TEST_F(LogicInputs, ABadConnectionIsReportedAndTheNumberStillRead)
{
    // The AndInput has a Connection that is not a number and an unknown child. The OrInput Number
    // holds an entity reference, which the last expected message reports as not being text.
    auto document = Document(Unreadable("Input") + "<Input>\n<AndInput Connection=\"12a\" Number=\"7\"><Foo/></AndInput>\n"
                             "<OrInput Number=\"&n;\"/></Input>");
    ASSERT_TRUE(document);
    XML::GenericInputUsageXML andInput;
    XML::GenericInputUsageXML orInput;
    const xmlNode* input = document->Root();
    // Each GenericInputUsageXML picks its usage from the element's tag. The usage it creates is
    // then checked as a LogicInputXML.
    andInput.Populate(Find(input->children, "AndInput"));
    orInput.Populate(Find(input->children, "OrInput"));

    auto parsed = std::dynamic_pointer_cast<XML::LogicInputXML>(andInput.GetUsage());
    ASSERT_TRUE(parsed);
    // Populating the usage again on the same element returns true although Connection failed to
    // convert. The failure is recorded as a fatal message, and Connection reads as 0 while Number
    // still reads as 7.
    EXPECT_TRUE(parsed->Populate(Find(input->children, "AndInput"))) << "a conversion failure is not the element's";
    EXPECT_EQ(parsed->GetConnection(), 0u);
    EXPECT_EQ(parsed->GetNumber(), 7u);
    auto failed = std::dynamic_pointer_cast<XML::LogicInputXML>(orInput.GetUsage());
    ASSERT_TRUE(failed);
    // The unreadable Number, unlike the bad Connection, does make Populate return false.
    EXPECT_FALSE(failed->Populate(Find(input->children, "OrInput")));
    const Strings fatal = FatalMessages();
    ASSERT_FALSE(fatal.empty());
    EXPECT_EQ(fatal.front(), "Conversion to unsigned int - Bad Lexical Cast (element AndInput, attribute Connection, line 2)");
    EXPECT_TRUE(EndsWith(fatal.back(), "Node was not type text. -- XML LINE: 3 OrInput - Number"
                                       " (element OrInput, attribute Number, line 3)"))
        << fatal.back();
    EXPECT_TRUE(Errors().empty()) << "children of a logic input are passed over";
}

} // namespace
