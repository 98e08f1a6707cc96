#include "JoystickStandIns.h"
#include "XML/Parsers/GenericInputUsageXML.h"
#include "XML/Parsers/Modules/Joystick/Inputs/FloatEnableInputXML.h"
#include "XML/Parsers/Modules/Joystick/Inputs/JoystickChainXML.h"
#include "XML/Parsers/Modules/Joystick/Inputs/JoystickInputKinds.h"
#include "XmlTestBench.h"
#include "behaviours/Switch.h"
#include "behaviours/SystemBehaviorList.h"
#include "CoreData/LocalFactory.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using coredata::test::RecordingJoystick;
using coredata::test::StandInCalls;
using coredata::test::XmlTestBench;
using Calls = std::vector<std::string>;

// A behaviour list with stand-in joysticks: two identical TZLR 1/1 (A and B), a
// Varkstell 1/1 (V), TZLR 0/1 (Z) and TZLR 255/1 (M); and the rocker switch 1 of TZLR 1.
class JoystickInputs : public XmlTestBench {
protected:
    // Every test starts from an empty local factory and an empty call log, and the input kinds are
    // registered before any element is matched.
    JoystickInputs()
    {
        CoreData::LocalFactory::ResetAll();
        factory.SeedExternalItems();
        StandInCalls().clear();
        XML::RegisterJoystickInputKinds();
        behaviours = std::make_unique<SystemBehaviorList>();
        behaviours->Add(std::make_shared<RecordingJoystick>("TZLR", 1, 1, "A"));
        behaviours->Add(std::make_shared<Switch>("TZLR1_SW1", "TZLR", 1, 1, false, false));
        behaviours->Add(std::make_shared<RecordingJoystick>("Varkstell", 1, 1, "V"));
        behaviours->Add(std::make_shared<RecordingJoystick>("TZLR", 0, 1, "Z"));
        behaviours->Add(std::make_shared<RecordingJoystick>("TZLR", 255, 1, "M"));
        // B duplicates A and is added last, so every binding for TZLR 1/1 is logged A first, then
        // B.
        behaviours->Add(std::make_shared<RecordingJoystick>("TZLR", 1, 1, "B"));
    }

    // Reads the one element of text as its parent's generic input and links it to item.
    Calls Link(const std::string& text, const std::string& item = "10P1_IN3", bool local = true)
    {
        StandInCalls().clear();
        // The wrapper makes the element the root's first child, so text must start with the
        // element itself; leading whitespace would make that first child a text node.
        auto document = Document("<Input>" + text + "</Input>");
        if (!document)
            return {};
        XML::GenericInputUsageXML usage;
        const xmlNode* element = document->Root()->children;
        EXPECT_TRUE(usage.Matches(element)) << text;
        usage.Populate(element);
        // local picks the " local" or " store" ending of each logged line; item is the value item
        // every reached target binds.
        usage.UpdateBehaviors(behaviours.get(), item, local);
        return StandInCalls();
    }

    std::unique_ptr<SystemBehaviorList> behaviours;
};

TEST_F(JoystickInputs, ServeEveryMatchingTargetWithTheEnclosingItem)
{
    struct Case {
        const char* element;
        Calls calls;
    };
    const Case cases[] = {
        // Without "Direction": Backward; both identical joysticks are served, in list order.
        {R"(<FloatEnable Part="TZLR" Module="1" Joystick="1" Function="2"/>)",
         {"A function 2 FloatEnable 1 10P1_IN3 local", "B function 2 FloatEnable 1 10P1_IN3 local"}},
        {R"(<FloatCancel Part="TZLR" Module="1" Joystick="1" Direction="Forward"/>)",
         {"A function 0 FloatCancel 0 10P1_IN3 local", "B function 0 FloatCancel 0 10P1_IN3 local"}},
        // The part name and the direction names are case-sensitive.
        {R"(<FloatEnable Part="tzlr" Module="1" Joystick="1"/>)", {}},
        {R"(<AutoRecallEnable Part="TZLR" Module="-1" Joystick="1" Direction="forward"/>)",
         {"M function 0 AutoRecallEnable 1 10P1_IN3 local"}},
        {R"(<AutoRecallActivation Part="Varkstell" Module="1" Joystick="1" Function="1" Direction="LeftTwist"/>)",
         {"V function 1 AutoRecallActivation 4 10P1_IN3 local"}},
        // Without "Module": module 0; "JoystickEnable" makes the alternate function it names.
        {R"(<JoystickEnable Part="TZLR" Joystick="1" Function="3" Direction="Left"/>)",
         {"Z function 3 Enable 10P1_IN3 local"}},
        // Without "Function": the main function; "Switch" is not read by an override.
        {R"(<JoystickOverride Part="TZLR" Module="1" Joystick="1" Switch="1" Direction="Right"/>)",
         {"A function 0 Override 3 10P1_IN3 local", "B function 0 Override 3 10P1_IN3 local"}},
        // "Function" numbers the combo and the panic; 257 is module 1.
        {R"(<ComboEnable Part="TZLR" Module="257" Joystick="1" Function="2"/>)",
         {"A combo 2 Enable 10P1_IN3 local", "B combo 2 Enable 10P1_IN3 local"}},
        {R"(<PanicEnable Part="Varkstell" Module="1" Joystick="1" Function="1"/>)", {"V panic 1 Enable 10P1_IN3 local"}},
        {R"(<ChainEnable Part="Varkstell" Module="1" Joystick="1" Function="1" Direction="Left"/>)",
         {"V function 1 ChainEnable 10P1_IN3 local"}},
        {R"(<FunctionLimit Part="TZLR" Module="1" Joystick="1" Switch="1" Direction="Left"/>)",
         {"A function 0 FunctionLimit 2 10P1_IN3 local", "B function 0 FunctionLimit 2 10P1_IN3 local"}},
        // Without "Part" nothing matches; a switch enable does not reach joysticks.
        {R"(<JoystickEnable Module="1" Joystick="1"/>)", {}},
        {R"(<SwitchEnable Part="TZLR" Module="1" Joystick="1" Switch="1" Direction="Forward"/>)", {}},
        {R"(<ComboEnable Part="TZLR" Module="1" Joystick="2" Function="1"/>)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        // SCOPED_TRACE names the failing element, and Link clears the log for each case.
        EXPECT_EQ(Link(c.element), c.calls);
    }
    // With local false the same binding ends in " store"; a Varkstell input without Function uses
    // function 0.
    EXPECT_EQ(Link(R"(<JoystickEnable Part="Varkstell" Module="1" Joystick="1"/>)", "XML_OR5", false),
              Calls{"V function 0 Enable XML_OR5 store"});
    EXPECT_FALSE(Fatal());
}

TEST_F(JoystickInputs, ANumberThatIsNoNumberIsReportedAndGivesZero)
{
    EXPECT_EQ(Link(R"(<JoystickEnable Part="TZLR" Module="abc" Joystick="1"/>)"), Calls{"Z function 0 Enable 10P1_IN3 local"});
    EXPECT_EQ(FatalMessages(),
              Calls{"Conversion to unsigned char (byte) - Bad Lexical Cast (element JoystickEnable, attribute Module, line 1)"});
}

TEST_F(JoystickInputs, AnUnreadableAttributeIsReportedWithItsLineAndTheRestIsRead)
{
    // The entity makes Part's value an entity reference rather than text. The document lines are
    // DOCTYPE 1, Input 2, FloatEnable 3.
    auto document = Document("<!DOCTYPE Input [<!ENTITY e \"TZLR\">]>\n<Input>\n"
                             "<FloatEnable Part=\"&e;\" Module=\"1\" Joystick=\"1\" Direction=\"Left\"/></Input>");
    ASSERT_TRUE(document);
    XML::FloatEnableInputXML input;
    // Populate returns false but still reads Module and Direction; Part is left empty.
    EXPECT_FALSE(input.Populate(Find(document->Root(), "FloatEnable")));
    EXPECT_EQ(input.GetPart(), "");
    EXPECT_EQ(input.GetModuleNumber(), 1);
    EXPECT_EQ(input.GetDirection(), "Left");
    const Calls messages = FatalMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Node was not type text. -- XML LINE: 3 Part"), std::string::npos) << messages[0];
}

TEST_F(JoystickInputs, AChainInputBindsTheMovementsValueItem)
{
    auto document = Document(R"(<JoystickChain Part="TZLR" Module="1" Joystick="1" Function="1" Direction="RightTwist"/>)");
    ASSERT_TRUE(document);
    XML::JoystickChainXML chain;
    EXPECT_TRUE(chain.Populate(document->Root()));
    // Direction RightTwist appears as orientation 5 in both identical joysticks' lines.
    chain.UpdateBehaviors(behaviours.get(), "TZLR1_JS2_MAIN_FW", true);
    EXPECT_EQ(StandInCalls(), (Calls{"A function 1 JoystickChain 5 TZLR1_JS2_MAIN_FW local",
                                     "B function 1 JoystickChain 5 TZLR1_JS2_MAIN_FW local"}));
    // JoystickChain has its own parser, and the generic usage parser refuses it.
    EXPECT_FALSE(XML::GenericInputUsageXML().Matches(document->Root())) << "not a generic input";
}

TEST_F(JoystickInputs, SwitchInputsReachTheSwitchHalfTheyName)
{
    // These are the switch's contact item, its forward output item and the two items the inputs
    // are linked to. Writing enable and contact puts the output on before any link is made.
    auto contact = CoreData::LocalFactory::GetDatum<bool>("TZLR1_SW1A", false);
    auto output = CoreData::LocalFactory::GetDatum<bool>("TZLR1_SW1_FW", false);
    auto enable = CoreData::LocalFactory::GetDatum<bool>("CAB_ENABLE", false);
    auto limit = CoreData::LocalFactory::GetDatum<bool>("CAB_LIMIT", false);
    enable->Write(true);
    contact->Write(true);
    ASSERT_TRUE(output->Read());

    // A left limit reaches the joysticks but changes nothing on the switch.
    Link(R"(<FunctionLimit Part="TZLR" Module="1" Switch="1" Joystick="9" Direction="Left"/>)", "CAB_LIMIT");
    limit->Write(true);
    EXPECT_TRUE(output->Read());

    // limit is still true from the left case. It is cleared and set again after the forward link,
    // and only then is the output expected off; it comes back on when limit clears.
    Link(R"(<FunctionLimit Part="TZLR" Module="1" Switch="1" Joystick="9" Direction="Forward"/>)", "CAB_LIMIT");
    limit->Write(false);
    limit->Write(true);
    EXPECT_FALSE(output->Read());
    limit->Write(false);
    EXPECT_TRUE(output->Read());

    // A switch enable logs no joystick call; clearing its enable item then turns the output off.
    EXPECT_TRUE(Link(R"(<SwitchEnable Part="TZLR" Module="1" Switch="1" Joystick="1" Function="2"/>)", "CAB_ENABLE").empty());
    enable->Write(false);
    EXPECT_FALSE(output->Read());
    EXPECT_FALSE(Fatal());
}

} // namespace
