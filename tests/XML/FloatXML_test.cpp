/*
 * Tests the float parsers of a joystick configuration: how a Float element's Type text selects a
 * type code, which names go into the FloatNames and PressureNames lists, and which delays are
 * registered in the floats registry. Further cases cover a second float under a used name, a
 * float's output groups binding their valves with usages when modules are built, an empty group,
 * auto recalls registering by name, and a main function handing its float and auto recall on. Each
 * listed name is the prefix given to CreateFloat, a kind tag, a dash, the float's name and a
 * comma.
 */
#include "BehaviourPassBench.h"
#include "XML/Parsers/Implements/ActiveSignalXML.h"
#include "XML/Parsers/Modules/Float/AdjustablePowerOutputsXML.h"
#include "XML/Parsers/Modules/Float/AutoRecallXML.h"
#include "XML/Parsers/Modules/Float/DualOutputsXML.h"
#include "XML/Parsers/Modules/Float/FloatXML.h"
#include "XML/Parsers/Modules/Float/PowerOutputsXML.h"
#include "XML/Parsers/Modules/Joystick/MainFunctionXML.h"
#include "XML/Parsers/ValveOutputXML.h"
#include "JoystickStandIns.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using coredata::test::BehaviourPassBench;
using Texts = std::vector<std::string>;

class FloatParsers : public BehaviourPassBench {};

// The prefix given to CreateFloat; it begins every name the first test expects in the two lists.
const char* const P = "TZLR1_JS1_MAIN_FW";

TEST_F(FloatParsers, TheTypeTextPicksTheOutputsAndTheDelaysRegistered)
{
    struct Case {
        const char* attributes;
        int code;
        const char* floatNames;
        const char* pressureNames;
        Texts registered;
        Texts unregistered;
    };
    // Only the exact type texts map to a nonzero code. A different case, no spaces around the
    // slash, or no Type give code 0, so nothing is named or registered, though CreateFloat still
    // returns a float. Pressure writes to PressureNames instead, and a combined type without Name
    // writes an empty name after the dash without registering it.
    const Case cases[] = {
        {R"x(Type="Single" Name="A")x", 1, "TZLR1_JS1_MAIN_FW_FLT_SA-A,", "", {"A"}, {}},
        {R"x(Type="Dual" Name="A")x", 2, "TZLR1_JS1_MAIN_FW_FLT_DA-A,", "", {"A"}, {}},
        {R"x(Type="Adj Power" Name="A")x", 4, "TZLR1_JS1_MAIN_FW_FLT_PF-A,", "", {"A"}, {}},
        {R"x(Type="Pressure" Name="A")x", 5, "", "TZLR1_JS1_MAIN_FW_FLT_SA-A,", {"A"}, {}},
        {R"x(Type="Single / Power" Name="A" SecondaryName="B")x", 7,
         "TZLR1_JS1_MAIN_FW_FLT_SA-A,TZLR1_JS1_MAIN_FW_FLT_PF-B,", "", {"A", "B"}, {}},
        {R"x(Type="Single / Dual" Name="A" SecondaryName="B")x", 6,
         "TZLR1_JS1_MAIN_FW_FLT_SA-A,TZLR1_JS1_MAIN_FW_FLT_DA-B,", "", {"A", "B"}, {}},
        {R"x(Type="Dual / Adj Pwr" SecondaryName="B")x", 9,
         "TZLR1_JS1_MAIN_FW_FLT_DA-,TZLR1_JS1_MAIN_FW_FLT_PF-B,", "", {"B"}, {""}},
        // The secondary name belongs to the combined types only.
        {R"x(Type="Power" Name="A" SecondaryName="B")x", 3, "TZLR1_JS1_MAIN_FW_FLT_PF-A,", "", {"A"}, {"B"}},
        // Exact text only: nothing is named or registered.
        {R"x(Type="single" Name="A")x", 0, "", "", {}, {"A"}},
        {R"x(Type="Single/Dual" Name="A" SecondaryName="B")x", 0, "", "", {}, {"A", "B"}},
        {R"x(Name="A")x", 0, "", "", {}, {"A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        // Each case starts a fresh run with new registries and emptied name lists, so a case's
        // names are compared without those of earlier cases.
        RunList::StartNewRun();
        NewRegistries();
        factory.Get<std::string>("FloatNames")->Write("");
        factory.Get<std::string>("PressureNames")->Write("");
        auto parser = Read<XML::FloatXML>(std::string("<Float ") + c.attributes + "/>", "Float");
        EXPECT_TRUE(populated);
        EXPECT_EQ(parser->GetTypeCode(), c.code);
        auto made = parser->CreateFloat(P);
        ASSERT_TRUE(made);
        EXPECT_EQ(Text("FloatNames"), c.floatNames);
        EXPECT_EQ(Text("PressureNames"), c.pressureNames);
        for (const auto& name : c.registered)
            EXPECT_TRUE(Floats(name)) << name;
        for (const auto& name : c.unregistered)
            EXPECT_FALSE(Floats(name)) << name;
    }
    EXPECT_FALSE(Fatal());
}

TEST_F(FloatParsers, ASecondFloatOfANameWorksButOnlyTheFirstDelayIsAdjustable)
{
    auto first = Read<XML::FloatXML>(R"x(<Float Type="Single" Name="PlowFloat"/>)x", "Float");
    auto second = Read<XML::FloatXML>(R"x(<Float Type="Dual" Name="PlowFloat"/>)x", "Float");
    auto made = first->CreateFloat("TZLR1_JS1_MAIN_FW");
    // Only the second CreateFloat for the same name raises the duplicate flag; that float is still
    // made and its name still appended.
    EXPECT_FALSE(Bool("DuplicateFloatName"));
    auto again = second->CreateFloat("TZLR1_JS1_MAIN_BK");
    EXPECT_TRUE(Bool("DuplicateFloatName"));
    EXPECT_TRUE(again);
    EXPECT_EQ(Text("FloatNames"), "TZLR1_JS1_MAIN_FW_FLT_SA-PlowFloat,TZLR1_JS1_MAIN_BK_FLT_DA-PlowFloat,");
    // Setting the time by name reaches the first float's primary delay only; the second keeps its
    // own.
    services->floats->SetTime("PlowFloat", 7);
    EXPECT_EQ(made->GetPrimaryDelay()->GetTime(), 7);
    EXPECT_NE(again->GetPrimaryDelay()->GetTime(), 7);
}

TEST_F(FloatParsers, GroupsBindTheirOutputsToTheFloatsItemsWithTheirUsages)
{
    auto parser = Read<XML::FloatXML>(R"x(<Float Type="Dual / Adj Pwr" Name="Wing">
        <PowerOutputs><ValveOutput Part="20-Port" Module="1" Output="9"/></PowerOutputs>
        <PowerOutputs><ValveOutput Part="20-Port" Module="1" Output="1"/>
                      <ValveOutput Part="10-Port" Module="1" Output="1"/></PowerOutputs>
        <DualOutputs><ValveOutput Part="20-Port" Module="1" Output="2"/><ValveOutptu/></DualOutputs>
        <AdjustableOutputs><ValveOutput Part="20-Port" Module="1" Output="3"/><AndInput Number="1"/></AdjustableOutputs>
        <ActiveSignal><ValveOutput Part="20-Port" Module="1" Output="4"/></ActiveSignal>
        <Recall/>
      </Float>)x",
                                      "Float");
    EXPECT_TRUE(populated);
    // Unknown child tags are logged with their line within the snippet, and parsing carries on.
    EXPECT_EQ(Errors(), (Texts{"DualOutputs unknown child tag: ValveOutptu  LINE: 5",
                               "AdjustablePowerOutput unknown child tag: AndInput  LINE: 6",
                               "Float unknown child tag: Recall  LINE: 8"}));
    // The second "PowerOutputs" is the group; the input element is not kept.
    std::vector<int> power;
    for (const auto& valve : parser->GetPowerOutputs()->GetConsumers().Valves())
        power.push_back(valve->GetOutput());
    // Both kept valves are output 1, one on the 20-port and one on the 10-port; output 9 of the
    // first group is gone.
    EXPECT_EQ(power, (std::vector<int>{1, 1}));
    EXPECT_TRUE(parser->GetAdjustableOutputs()->GetConsumers().Usages().empty());

    // Building the modules sets each valve's usage. The valves checked below with FollowsSwitch
    // get 11, and the adjustable output, checked with FollowsValue, gets 10.
    parser->BuildModules(modules.get(), P, true);
    struct Bound {
        const std::shared_ptr<XML::ValveOutputXML>& valve;
        int usage;
    };
    const Bound bound[] = {
        {parser->GetPowerOutputs()->GetConsumers().Valves().front(), 11},
        {parser->GetDualOutputs()->GetConsumers().Valves().front(), 11},
        {parser->GetAdjustableOutputs()->GetConsumers().Valves().front(), 10},
        {parser->GetActiveSignal()->GetChildren().Valves().front(), 11},
    };
    for (const Bound& b : bound)
        EXPECT_EQ(b.valve->GetUsage(), b.usage) << b.valve->GetOutput();
    EXPECT_TRUE(FollowsSwitch(TwentyPort, 1, "TZLR1_JS1_MAIN_FW_FLT_PF"));
    EXPECT_TRUE(FollowsSwitch(TenPort, 1, "TZLR1_JS1_MAIN_FW_FLT_PF"));
    EXPECT_TRUE(FollowsSwitch(TwentyPort, 2, "TZLR1_JS1_MAIN_FW_FLT_DA"));
    EXPECT_TRUE(FollowsValue(TwentyPort, 3, "TZLR1_JS1_MAIN_FW_FLT_APF"));
    EXPECT_TRUE(FollowsSwitch(TwentyPort, 4, "TZLR1_JS1_MAIN_FW_FLT_AS"));
    EXPECT_FALSE(Fatal());
}

TEST_F(FloatParsers, AnEmptyGroupLogsNothingAndTheLinkPassLeavesTheValveOutputsAlone)
{
    auto parser = Read<XML::FloatXML>(R"x(<Float Type="Power"><PowerOutputs/>
        <DualOutputs><ValveOutput Part="20-Port" Module="1" Output="2"/></DualOutputs></Float>)x",
                                      "Float");
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(parser->GetPowerOutputs()->GetConsumers().Empty());
    // Unbuilt valve outputs: the link pass binds nothing and adds no module.
    parser->UpdateBehaviors(behaviours.get(), P, true);
    EXPECT_EQ(parser->GetDualOutputs()->GetConsumers().Valves().front()->GetUsage(), 0);
    EXPECT_EQ(modules->Size(), SystemModuleList().Size());
    EXPECT_TRUE(Errors().empty());
}

TEST_F(FloatParsers, AutoRecallsRegisterUnderTheirOwnNameEvenWhenEmpty)
{
    // An unknown child inside an auto recall logs no error, unlike the float groups.
    auto named = Read<XML::AutoRecallXML>(R"x(<AutoRecall Name="Wing-Left (front)"><Whatever/></AutoRecall>)x", "AutoRecall");
    auto nameless = Read<XML::AutoRecallXML>("<AutoRecall/>", "AutoRecall");
    auto alsoNameless = Read<XML::AutoRecallXML>("<AutoRecall/>", "AutoRecall");
    EXPECT_TRUE(Errors().empty());
    auto recall = named->CreateAutoRecall();
    ASSERT_TRUE(recall);
    EXPECT_TRUE(Recalls("Wing-Left (front)"));
    // Registration happens in CreateAutoRecall, not in parsing, so the nameless recall is absent
    // until it is created.
    EXPECT_FALSE(Recalls(""));
    nameless->CreateAutoRecall();
    EXPECT_TRUE(Recalls(""));
    EXPECT_FALSE(Bool("DuplicateAutoRecallName"));
    // A second recall under the empty name raises the duplicate flag but is still created.
    EXPECT_TRUE(alsoNameless->CreateAutoRecall());
    EXPECT_TRUE(Bool("DuplicateAutoRecallName"));
    EXPECT_FALSE(Fatal());
}

TEST_F(FloatParsers, AMovementGivesItsFunctionItsFloatAndAutoRecall)
{
    auto main = Read<XML::MainFunctionXML>(R"x(<MainFunction>
        <Forward><Float Type="Single" Name="PlowFloat"/><AutoRecall Name="PlowRaiseRecall"/></Forward>
        <Backward/></MainFunction>)x",
                                           "MainFunction");
    auto function = std::make_shared<coredata::test::RecordingFunction>("main");
    // The names the function writes carry _MAIN_FW after the prefix; the empty Backward adds no
    // name.
    main->BuildFunction("TZLR1_JS1", function);
    EXPECT_TRUE(Floats("PlowFloat"));
    EXPECT_TRUE(Recalls("PlowRaiseRecall"));
    EXPECT_EQ(Text("FloatNames"), "TZLR1_JS1_MAIN_FW_FLT_SA-PlowFloat,");
}

} // namespace
