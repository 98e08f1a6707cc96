/*
 * Tests that the Logic section turns And, Or, Not and Splitter elements into gates, what each gate
 * keeps of its children, and what goes to the log and to the fatal messages. A table of sections
 * is run through a fresh LogicXML after each Reset. For each row it compares the gate list, the
 * recorded AndInput consumer events, the valve outputs bound as switches and the logged errors.
 * Further tests drive a gate's item and read a bound valve port and hub output. They also check
 * that unreadable Numbers still build gate 0, and build loops of gates to check the nesting bound
 * and the reports it produces.
 */
#include "SectionBench.h"
#include "XML/Parsers/Logic/LogicXML.h"

#include <string>
#include <vector>

namespace {

using namespace coredata::test;
using Strings = std::vector<std::string>;

// Builds a ValveOutput child on 10-Port module 1. The given name is what SwitchOutputs later shows
// for the outputs that were bound.
std::string Valve(int output, const std::string& name)
{
    return "<ValveOutput Part=\"10-Port\" Module=\"1\" Output=\"" + std::to_string(output) + "\" Name=\"" + name + "\"/>";
}

struct LogicCase {
    const char* name;
    std::string section;
    bool result;
    Strings gates;    // in behaviour-list order
    Strings events;   // of the recorded AndInput consumers
    Strings switches; // valve outputs bound with usage Switch
    Strings errors;
};

class Logic : public SectionBench {};

TEST_F(Logic, SectionsToGatesConsumersAndLogLines)
{
    // AndInput usages are recorded into events. Each consumer appears once with "modules" and once
    // with "link", naming the gate's item.
    Record("AndInput");
    // Splitter 4 has three AndInput children, so three modules events are followed by three link
    // events, all on the gate item XML_SPLITTER4.
    const Strings splitterEvents = {"AndInput modules XML_SPLITTER4 local", "AndInput modules XML_SPLITTER4 local",
                                    "AndInput modules XML_SPLITTER4 local", "AndInput link XML_SPLITTER4 local",
                                    "AndInput link XML_SPLITTER4 local",    "AndInput link XML_SPLITTER4 local"};
    // Gate items are named XML_<KIND><number>. An And keeps only its last valve output or generic
    // input, while a Splitter keeps every one. Gates build by kind (And, Or, Not, then Splitter)
    // whatever the file order, and a duplicated gate builds twice. Number 256 becomes gate 0 with
    // a logged error, and only an unknown gate kind makes Run return false.
    const LogicCase cases[] = {
        {"empty section", "<Logic/>", true, {}, {}, {}, {}},
        {"two valve outputs in an And: the second only",
         "<Logic><And Number=\"1\">" + Valve(1, "First") + Valve(2, "Second") + "</And></Logic>", true, {"XML_AND1"}, {},
         {"Second"}, {}},
        {"a splitter keeps every consumer",
         "<Logic><Splitter Number=\"4\"><AndInput Number=\"1\"/>" + Valve(1, "A") +
             "<AndInput Number=\"2\"/><AndInput Number=\"3\"/>" + Valve(2, "B") + "</Splitter></Logic>",
         true, {"XML_SPLITTER4"}, splitterEvents, {"A", "B"}, {}},
        {"an And keeps the last generic input",
         "<Logic><And Number=\"3\"><AndInput Number=\"1\"/><AndInput Number=\"2\"/></And></Logic>", true, {"XML_AND3"},
         {"AndInput modules XML_AND3 local", "AndInput link XML_AND3 local"}, {}, {}},
        {"Or 1 and And 1 are two gates", "<Logic><Or Number=\"1\"/><And Number=\"1\"/></Logic>", true,
         {"XML_AND1", "XML_OR1"}, {}, {}, {}},
        {"two And 1", "<Logic><And Number=\"1\"/><And Number=\"1\"/></Logic>", true, {"XML_AND1", "XML_AND1"}, {}, {}, {}},
        {"Number 256 is gate 0", "<Logic><And Number=\"256\"/></Logic>", true, {"XML_AND0"}, {}, {},
         {"Conversion to unsigned char (byte) - 256 out of range, 0 used (element And, attribute Number, line 1)"}},
        {"Xor is logged, the others built",
         "<Logic>\n  <And Number=\"2\"/>\n  <Xor Number=\"1\"/>\n  <Or Number=\"3\"/>\n</Logic>", false,
         {"XML_AND2", "XML_OR3"}, {}, {}, {"LogicXML: Unknown Type in XML File: Xor:LINE 3"}},
        {"build order by kind",
         "<Logic><Not Number=\"1\"/><And Number=\"1\"/><Splitter Number=\"1\"/><Or Number=\"1\"/></Logic>", true,
         {"XML_AND1", "XML_OR1", "XML_NOT1", "XML_SPLITTER1"}, {}, {}, {}},
        {"unknown children of each kind are logged and skipped",
         "<Logic>\n<And Number=\"1\">\n<Foo/></And>\n<Or Number=\"1\"><Bar/></Or>\n<Not Number=\"1\"><Baz/>\n</Not>"
         "<Splitter Number=\"1\">\n\n<Qux/></Splitter></Logic>",
         true, {"XML_AND1", "XML_OR1", "XML_NOT1", "XML_SPLITTER1"}, {}, {},
         {"AndXML unknown child tag: Foo  LINE: 3", "OrXML unknown child tag: Bar  LINE: 4",
          "NotXML unknown child tag: Baz  LINE: 5", "SplitterXML unknown child tag: Qux  LINE: 8"}},
        {"comments and text between blocks", "<Logic><!-- a -->text<And Number=\"5\" Name=\"x\" Colour=\"red\"/></Logic>",
         true, {"XML_AND5"}, {}, {}, {}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset runs before each row so that the comparisons below concern only this row's
        // section.
        Reset();
        XML::LogicXML logic;
        EXPECT_EQ(Run(logic, c.section), c.result);
        EXPECT_EQ(Gates(), c.gates);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(SwitchOutputs(), c.switches);
        EXPECT_EQ(Errors(), c.errors);
        // No row sets the fatal flag, not even the Xor row whose Run returns false.
        EXPECT_FALSE(Fatal());
    }
}

TEST_F(Logic, AValveOutputOfAGateFollowsTheGatesOutput)
{
    XML::LogicXML logic;
    // Or 2 drives both valve output 4 of 10-Port module 1 and hub output 3.
    ASSERT_TRUE(Run(logic, "<Logic><Or Number=\"2\">" + Valve(4, "Beeper") + "<HubOutput Output=\"3\"/></Or></Logic>"));
    // The test takes the last listed module to be the one the valve output created.
    auto module = std::static_pointer_cast<OutputModule>(modules->Modules().back());
    auto port = module->GetOutputDatum(4);
    auto hubOutput = modules->GetHubModule()->GetOutputDatum(3);

    Local<bool>("XML_OR2")->Write(true);
    // An on gate sets the valve port to 100, and an off gate sets it to 0.
    EXPECT_EQ(port->Read(), 100);
    EXPECT_TRUE(hubOutput->Read());
    Local<bool>("XML_OR2")->Write(false);
    EXPECT_EQ(port->Read(), 0);
    EXPECT_FALSE(hubOutput->Read());
}

TEST_F(Logic, ABadNumberIsReportedAndTheBlockStillBuilt)
{
    XML::LogicXML logic;
    // Run returns true although both Numbers fail, because the section does not look at a block's
    // result.
    EXPECT_TRUE(Run(logic, Unreadable("Logic") + "<Logic><And Number=\"&n;\"/><Or Number=\"x\"/></Logic>"))
        << "a block's result is not looked at";
    // Both gates are still built, each as number 0.
    EXPECT_EQ(Gates(), (Strings{"XML_AND0", "XML_OR0"}));
    const Strings fatal = FatalMessages();
    ASSERT_EQ(fatal.size(), 2u);
    // The entity reference in And's Number is read as non-text, and Or's "x" fails the byte
    // conversion.
    EXPECT_TRUE(EndsWith(fatal[0], "Node was not type text. -- XML Property: Number (element And, attribute Number, line 1)"))
        << fatal[0];
    EXPECT_EQ(fatal[1], "Conversion to unsigned char (byte) - Bad Lexical Cast (element Or, attribute Number, line 1)");
}

// Two loops with an odd number of inversions, which never settle, and one
// without, which does. Each gate of a loop that never settles stops at its
// nesting bound and reports the loop once, in the log and as a fatal error (the
// next start is in recovery mode); the loop that settles holds its value and
// reports nothing; and the gates go on evaluating.
TEST_F(Logic, AGateLoopSettlesOrIsStoppedAndTheProgramLives)
{
    XML::LogicXML logic;
    // Not 1 feeds itself through one inversion, and Or 2 and Not 3 feed each other through one
    // inversion between them. Or 4 feeds itself with no inversion, so it can hold either value.
    EXPECT_TRUE(Run(logic, "<Logic><Not Number=\"1\"><NotInput Number=\"1\"/></Not>"
                           "<Or Number=\"2\"><NotInput Number=\"3\"/></Or><Not Number=\"3\"><OrInput Number=\"2\"/></Not>"
                           "<Or Number=\"4\"><OrInput Number=\"4\"/></Or>"
                           "</Logic>"));
    // Because gates build by kind, the Or gates come before the Not gates.
    EXPECT_EQ(Gates(), (Strings{"XML_OR2", "XML_OR4", "XML_NOT1", "XML_NOT3"}));
    // Builds the log line a gate writes when it reaches LogicGate::MaxNesting.
    const auto stopped = [](const std::string& gate) {
        return "Logic loop through " + gate + ": evaluation stopped after " + std::to_string(LogicGate::MaxNesting) +
               " nested evaluations";
    };
    // Binding the inputs runs the first two loops into their bounds.
    EXPECT_EQ(Errors(), (Strings{stopped("XML_NOT1"), stopped("XML_OR2")}));
    // The fatal messages name only the loop's gate, without the bound.
    EXPECT_EQ(FatalMessages(), (Strings{"Logic loop through XML_NOT1", "Logic loop through XML_OR2"}));
    EXPECT_TRUE(Fatal());

    // A value written into the loops ripples through them and returns; each
    // gate reports its loop only the first time.
    for (int round = 0; round < 2; ++round) {
        // These writes run the odd loops into the bound again. Not 3 reports for the first time,
        // while Not 1 and Or 2 have already reported and add nothing in either round.
        Local<bool>("XML_NOT1")->Write(true);
        Local<bool>("XML_OR2")->Write(true);
        Local<bool>("XML_NOT3")->Write(true);
    }
    EXPECT_EQ(Errors(), (Strings{stopped("XML_NOT1"), stopped("XML_OR2"), stopped("XML_NOT3")}));
    // There are three fatal messages, one for each gate that reported.
    EXPECT_EQ(FatalMessages().size(), 3u);

    // The loop that settles follows each write and stays.
    for (bool value : {true, false, true}) {
        // Or 4 feeds its own value back unchanged, so each written value stays.
        Local<bool>("XML_OR4")->Write(value);
        EXPECT_EQ(Local<bool>("XML_OR4")->Read(), value);
    }
    // The settling loop adds no error.
    EXPECT_EQ(Errors().size(), 3u);
}

} // namespace
