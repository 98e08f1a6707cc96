/*
 * Checks the switch element reader and the TZLR module reader's handling of switches. The tests
 * cover how the switch Type decides whether a switch is one-way and momentary, and which
 * in-process item each Forward or Backward half gets. They also check which 20-port output each
 * half drives and what goes into the MomentarySwitches list. Build takes one switch through the
 * module pass, switch creation and the link pass for module TZLR1.
 */
#include "BehaviourPassBench.h"
#include "XML/Parsers/Modules/Switch/SwitchDirectionXML.h"
#include "XML/Parsers/Modules/Switch/SwitchXML.h"
#include "XML/Parsers/Modules/TZLR_XML.h"
#include "XML/Parsers/ValveOutputXML.h"
#include "behaviours/BehaviorVisitor.h"
#include "behaviours/Switch.h"
#include "modules/JoystickModule.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using coredata::test::BehaviourPassBench;
using Texts = std::vector<std::string>;

// Collects every Switch behaviour a list holds, through the visitor.
struct SwitchCollector : BehaviorVisitor {
    void VisitSwitch(Switch& made) override { switches.push_back(&made); }
    std::vector<Switch*> switches;
};

class SwitchParsers : public BehaviourPassBench {
protected:
    // The switch element through the module, behaviour and link passes of module TZLR1.
    std::shared_ptr<XML::SwitchXML> Build(const std::string& text)
    {
        auto parser = Read<XML::SwitchXML>(text, "Switch");
        parser->BuildModules(modules.get(), "TZLR1", true);
        // Makes the Switch behaviour for kind TZLR, module 1, with the element's own Number; the
        // tests find it by Matches("TZLR", 1, number).
        parser->CreateSwitch(behaviours.get(), "TZLR1", "TZLR", 1);
        parser->UpdateBehaviors(behaviours.get(), "TZLR1", true);
        return parser;
    }
};

TEST_F(SwitchParsers, TheTypeNamesTheHalvesAndListsTheMomentaryOnes)
{
    struct Case {
        const char* name;
        std::string halves;
        const char* type;
        bool single;
        bool momentary;
        Texts items; // of the halves in document order; forward drives port 1, backward port 2
        const char* listed;
    };
    const std::string both = R"x(<Forward Name="Raise"><ValveOutput Part="20-Port" Module="1" Output="1"/></Forward>
        <Backward Name="Lower"><ValveOutput Part="20-Port" Module="1" Output="2"/></Backward>)x";
    const std::string reversed = R"x(<Backward Name="Lower"><ValveOutput Part="20-Port" Module="1" Output="2"/></Backward>
        <Forward Name="Raise"><ValveOutput Part="20-Port" Module="1" Output="1"/></Forward>)x";
    const std::string forward = R"x(<Forward Name="Horn"><ValveOutput Part="20-Port" Module="1" Output="1"/></Forward>)x";
    const std::string nameless = R"x(<Forward><ValveOutput Part="20-Port" Module="1" Output="1"/></Forward>)x";
    // A Type whose ON sides are all in parentheses is momentary. One ON side makes the switch
    // one-way, and its halves share the unsuffixed item TZLR1_SW2; two sides give _FW and _BK.
    // Momentary halves are listed as item-Name, comma-joined in document order. ON-OFF-ON is read
    // as two-way and latching.
    const Case cases[] = {
        {"spring-back one way", forward, "(ON)-OFF", true, true, {"TZLR1_SW2"}, "TZLR1_SW2-Horn"},
        {"latching one way", forward, "ON-OFF", true, false, {"TZLR1_SW2"}, ""},
        {"spring-back both ways", both, "(ON)-OFF-(ON)", false, true, {"TZLR1_SW2_FW", "TZLR1_SW2_BK"},
         "TZLR1_SW2_FW-Raise,TZLR1_SW2_BK-Lower"},
        {"document order", reversed, "(ON)-OFF-(ON)", false, true, {"TZLR1_SW2_BK", "TZLR1_SW2_FW"},
         "TZLR1_SW2_BK-Lower,TZLR1_SW2_FW-Raise"},
        {"one way with two halves", both, "(ON)-OFF", true, true, {"TZLR1_SW2", "TZLR1_SW2"},
         "TZLR1_SW2-Raise,TZLR1_SW2-Lower"},
        {"unknown type", both, "ON-OFF-ON", false, false, {"TZLR1_SW2_FW", "TZLR1_SW2_BK"}, ""},
        {"nameless momentary half", nameless, "(ON)-OFF", true, true, {"TZLR1_SW2"}, "TZLR1_SW2-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts a new run and empties MomentarySwitches so entries from earlier cases
        // do not carry over.
        RunList::StartNewRun();
        factory.Get<std::string>("MomentarySwitches")->Write("");
        modules = std::make_unique<SystemModuleList>();
        behaviours = std::make_unique<SystemBehaviorList>();
        auto parser = Build(std::string("<Switch Number=\"2\" Type=\"") + c.type + "\">" + c.halves + "</Switch>");
        EXPECT_TRUE(populated);
        EXPECT_EQ(parser->IsSingleDirection(), c.single);
        EXPECT_EQ(parser->IsMomentary(), c.momentary);
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            // Halves are kept in document order, so the port is taken from each half's
            // orientation, not its position.
            const auto& direction = *std::next(parser->GetDirections().begin(), static_cast<long>(i));
            const int port = direction->GetDirection() == Orientation::Forward ? 1 : 2;
            // Each half's valve is registered with usage 17, the switch outputs.
            EXPECT_EQ(direction->GetValveOutput()->GetUsage(), 17);
            EXPECT_TRUE(FollowsSwitch(TwentyPort, port, c.items[i])) << c.items[i];
        }
        EXPECT_EQ(Text("MomentarySwitches"), c.listed);
        SwitchCollector collector;
        behaviours->Accept(collector);
        ASSERT_EQ(collector.switches.size(), 1u);
        EXPECT_TRUE(collector.switches[0]->Matches("TZLR", 1, 2));
    }
    EXPECT_TRUE(Errors().empty());
    EXPECT_FALSE(Fatal());
}

TEST_F(SwitchParsers, HalvesCarryFloatsAutoRecallsAndInputs)
{
    Build(R"x(<Switch Number="1" Type="(ON)-OFF-(ON)">
        <Forward Name="Raise"><Float Type="Power" Name="GateFloat">
          <PowerOutputs><ValveOutput Part="20-Port" Module="1" Output="3"/></PowerOutputs></Float>
          <AutoRecall Name="GateRaiseRecall"/><Lamp/></Forward>
        <Backward Name="Lower"/></Switch>)x");
    EXPECT_EQ(Errors(), Texts{"Switch Direction unknown child tag: Lamp  LINE: 4"});
    EXPECT_TRUE(Floats("GateFloat"));
    EXPECT_TRUE(Recalls("GateRaiseRecall"));
    EXPECT_EQ(Text("FloatNames"), "TZLR1_SW1_FW_FLT_PF-GateFloat,");
    EXPECT_TRUE(FollowsSwitch(TwentyPort, 3, "TZLR1_SW1_FW_FLT_PF"));
}

TEST_F(SwitchParsers, FaultsOfTheElementAreReportedAndTheRestIsUsed)
{
    auto parser = Read<XML::SwitchXML>("<!DOCTYPE Switch [<!ENTITY e \"Horn\">]>\n"
                                       "<Switch Type=\"(ON)-OFF-(ON)\">\n"
                                       "  <Pushbutton Number=\"1\"/>\n"
                                       "  <Forward Name=\"&e;\"/>\n"
                                       "  <Backward Name=\"Lower\"/>\n"
                                       "</Switch>",
                                       "Switch");
    EXPECT_FALSE(populated);
    EXPECT_EQ(parser->GetNumber(), 0);
    EXPECT_EQ(parser->GetPrefix(), "_SW0");
    EXPECT_EQ(Errors(), (Texts{"Switch without Number  LINE: 2", "Switch Unknown child tag: Pushbutton LINE: 3"}));
    ASSERT_EQ(parser->GetDirections().size(), 2u);
    const Texts fatal = FatalMessages();
    ASSERT_EQ(fatal.size(), 1u);
    EXPECT_NE(fatal[0].find(" -- XML LINE: 4 Name"), std::string::npos) << fatal[0];
    // The link pass on its own writes the momentary list: the nameless forward half as
    // TZLR1_SW0_FW- and the backward half as TZLR1_SW0_BK-Lower.
    parser->UpdateBehaviors(behaviours.get(), "TZLR1", true);
    EXPECT_EQ(Text("MomentarySwitches"), "TZLR1_SW0_FW-,TZLR1_SW0_BK-Lower");
}

TEST_F(SwitchParsers, ARestartAgainstTheSameStoreListsEachMomentaryHalfOnce)
{
    const std::string text = R"x(<Switch Number="1" Type="(ON)-OFF"><Forward Name="Horn"/></Switch>)x";
    // The store already holds the entry, as after an earlier start; two more starts must leave it
    // listed once.
    factory.Get<std::string>("MomentarySwitches")->Write("TZLR1_SW1-Horn");
    for (int start = 0; start < 2; ++start) {
        RunList::StartNewRun();
        Build(text);
        EXPECT_EQ(Text("MomentarySwitches"), "TZLR1_SW1-Horn");
    }
}

TEST_F(SwitchParsers, TheModuleMarksItsMomentarySwitches)
{
    // Switch 2 is spring-back, 3 is latching, and 7 is spring-back but out of range, which is
    // logged. The TZLR has no joystick children, which logs Joystick List empty.
    auto document = Document(R"x(<TZLR Module="1">
        <Switch Number="2" Type="(ON)-OFF-(ON)"/><Switch Number="3" Type="ON-OFF"/>
        <Switch Number="7" Type="(ON)-OFF"/></TZLR>)x");
    auto tzlr = std::make_shared<XML::TZLR_XML>();
    tzlr->Populate(document->Root());
    tzlr->BuildModules(modules.get(), "", true);
    tzlr->BuildBehaviors(behaviours.get());
    JoystickModule* module = nullptr;
    for (const auto& candidate : modules->GetJoystickModules())
        if (candidate->GetPartNumber() == JoystickModule::TZLRPartNumber)
            module = candidate.get();
    ASSERT_TRUE(module);
    // Among numbers 0 through JoystickModule::Switches, only switch 2 may be marked momentary.
    for (int number = 0; number <= JoystickModule::Switches; ++number)
        EXPECT_EQ(module->IsSwitchMomentary(number), number == 2) << number;
    EXPECT_EQ(Errors(), (Texts{"Joystick List empty  LINE: 1", "Momentary switch number out of range: 7  LINE: 3"}));
    SwitchCollector collector;
    behaviours->Accept(collector);
    // All three switch behaviours are made, the out-of-range one too.
    EXPECT_EQ(collector.switches.size(), 3u);
}

} // namespace
