/*
 * Tests the Modules section: which modules each element kind adds and in what order, what is
 * logged for unknown elements and children, and how Hub, RX27 and WQE elements configure input
 * kinds. It also checks what an unreadable attribute reports. The ModulesSection bench lists the
 * modules added after a given count and looks a module up by its class's PartNumber and module
 * number. Most tests run a section through the bench and inspect the module list the bench shares
 * with it.
 */
#include "SectionBench.h"
#include "XML/Parsers/Modules/WQE_XML.h"
#include "XML/Parsers/Modules/ModulesXML.h"
#include "modules/DirectModule.h"
#include "modules/HubModule.h"
#include "modules/RX27InputModule.h"
#include "modules/TenPortValveModule.h"
#include "modules/TwentyPortValveModule.h"

#include <string>
#include <vector>

namespace {

using namespace coredata::test;
using Strings = std::vector<std::string>;

struct SectionCase {
    const char* name;
    std::string content; // of the "Modules" element
    bool result;
    Strings added; // the modules added to the list, "<part>/<number> <name>", in order
    Strings errors;
};

class ModulesSection : public SectionBench {
protected:
    // The modules the section added to a new list.
    Strings Added(std::size_t before)
    {
        // Entries from position before onward are taken, each formatted as part/number, a space
        // and the name. An empty name leaves a trailing space, as in "57241/2 ".
        Strings added;
        std::size_t index = 0;
        for (const auto& module : modules->Modules())
            if (index++ >= before)
                added.push_back(std::to_string(module->GetPartNumber()) + "/" + std::to_string(module->GetModuleNumber()) +
                                " " + module->GetName());
        return added;
    }

    template <typename Kind>
    std::shared_ptr<Kind> Get(unsigned int number)
    {
        for (const auto& module : modules->Modules())
            if (module->GetPartNumber() == Kind::PartNumber && module->GetModuleNumber() == number)
                return std::dynamic_pointer_cast<Kind>(module);
        return nullptr;
    }
};

TEST_F(ModulesSection, ElementsToModulesInKindOrderAndLogLines)
{
    const SectionCase cases[] = {
        {"no element children", "<!-- none --> text ", true, {}, {}},
        {"Hubb is logged, the others built",
         "\n<TenPort Module=\"1\"/>\n<Hubb/>\n<WQE Module=\"2\" Colour=\"red\"/>\n", false,
         {"57241/2 ", "3306417/1 "}, {"ModulesXML: Unknown Type in XML File: Hubb:LINE 3"}},
        {"kinds build in their order, not the file's",
         "<TenPort Module=\"1\"/><RX27 Module=\"1\"/><TwentyPort Module=\"1\"/><WQE Module=\"1\"/>", true,
         {"57241/1 ", "3302659/1 ", "57203/1 ", "3306417/1 "}, {}},
        {"two TenPort 1 are one module, a later non-empty name wins",
         "<TenPort Module=\"1\" Name=\"Front\"/><TenPort Module=\"1\" Name=\"Rear\"/><TenPort Module=\"1\"/>", true,
         {"3306417/1 Rear"}, {}},
        {"TenPort 2 and TwentyPort 2 are two modules",
         "<TenPort Module=\"2\" Name=\"Ten\"/><TwentyPort Module=\"2\" Name=\"Twenty\"/>", true,
         {"57203/2 Twenty", "3306417/2 Ten"}, {}},
        {"a missing module number is 0", "<RX27 Name=\"Cab\"/>", true, {"3302659/0 Cab"}, {}},
        {"empty joystick modules are built and reported, the grip is not",
         "\n<TZLR Module=\"1\"/>\n<VarkstellSingle Module=\"1\"/>\n<Oxvel Module=\"1\"/>", true,
         {"3319085/1 ", "738120/1 ", "57268/1 "},
         {"Varkstell - No Joystick To Set Up  LINE: 3", "Varkstell - Switch List empty  LINE: 3", "Joystick List empty  LINE: 2",
          "Switch List empty  LINE: 2"}},
        {"unknown children of each kind",
         "<Hub>\n<Feedback/></Hub><TenPort>\n<Foo/></TenPort><TwentyPort>\n<Foo/></TwentyPort><RX27>\n<Foo/></RX27>"
         "<WQE>\n<Analog Number=\"1\"/></WQE>",
         true, {"57241/0 ", "3302659/0 ", "57203/0 ", "3306417/0 "},
         {"Hub Unknown child tag: Feedback LINE: 2", "TenPortXML Port - Unknown child tag: Foo LINE: 3",
          "Twenty Port - Unknown child tag: Foo LINE: 4", "RX27_XML Port - Unknown child tag: Foo LINE: 5",
          "WQE Unknown child tag: Analog LINE: 6"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // The list already holds modules before a section runs, so only the entries past this
        // count are compared.
        const std::size_t before = modules->Size();
        XML::ModulesXML section;
        EXPECT_EQ(Run(section, "<Modules>" + c.content + "</Modules>"), c.result);
        EXPECT_EQ(Added(before), c.added);
        EXPECT_EQ(Errors(), c.errors);
        EXPECT_FALSE(Fatal());
    }
}

TEST_F(ModulesSection, AModuleChildThatFailsReturnsFalseToTheSectionWhichDoesNotLookAtIt)
{
    // WQE_XML returns false for its Analog child, but ModulesXML::Populate still returns true
    // because it does not use a module child's result.
    auto document = Document("<Modules><WQE Module=\"1\"><Analog/></WQE></Modules>");
    ASSERT_TRUE(document);
    XML::WQE_XML wqe;
    EXPECT_FALSE(wqe.Populate(document->Root()->children));
    XML::ModulesXML section;
    EXPECT_TRUE(section.Populate(document->Root()));
}

TEST_F(ModulesSection, TheHubGathersTheInputsOfEveryHubElement)
{
    XML::ModulesXML section;
    // Input 1 is Analog in the first Hub and State in the second, and the expectations show that
    // State wins. "state" in lower case leaves input 3 unconfigured, and input 4's State type has
    // no effect.
    Run(section, "<Modules><Hub><Analog Number=\"1\"/><Input Number=\"2\" Type=\"Inverted State\"/></Hub>"
                 "<Hub><Input Number=\"1\" Type=\"State\"/><Input Number=\"3\" Type=\"state\"/>"
                 "<Input Number=\"4\" Type=\"State\"/></Hub></Modules>");
    auto hub = modules->GetHubModule();
    EXPECT_EQ(hub->GetInputKind(1), HubInputKind_State) << "an input overrides an analog input";
    EXPECT_EQ(hub->GetInputKind(2), HubInputKind_InvertedState);
    EXPECT_EQ(hub->GetInputKind(3), HubInputKind_NotConfigured) << "the type's letter case counts";
    EXPECT_EQ(hub->GetInputKind(4), HubInputKind_Analog) << "input 4 is ignored";
}

TEST_F(ModulesSection, WithoutAModulesElementTheHubKeepsItsDefaults)
{
    XML::ModulesXML section;
    // Build and UpdateBehaviors run with no Populate at all. Inputs 1 to 3 stay NotConfigured, and
    // the list keeps only the three modules it starts with.
    section.Build(behaviours.get(), modules.get());
    section.UpdateBehaviors(behaviours.get(), "", true);
    auto hub = modules->GetHubModule();
    for (int input = 1; input <= 3; ++input)
        EXPECT_EQ(hub->GetInputKind(input), HubInputKind_NotConfigured);
    EXPECT_EQ(modules->Size(), 3u);
}

TEST_F(ModulesSection, RX27InputKindsInTheirOrder)
{
    XML::ModulesXML section;
    // Module 2 mixes kinds on inputs 2 and 3 to show precedence: an input wins over feedback and
    // analog, and feedback wins over analog. An analog with Voltage 32 is a current input, while
    // Voltage 10 or no Voltage gives a voltage input. An Off type leaves input 7 unconfigured, and
    // module 3's element touches only module 3.
    Run(section, "<Modules><RX27 Module=\"2\">"
                 "<Input Number=\"2\" Type=\"State\"/><Feedback Number=\"2\"/><Analog Number=\"2\" Voltage=\"32\"/>"
                 "<Feedback Number=\"3\"/><Analog Number=\"3\" Voltage=\"32\"/>"
                 "<Analog Number=\"1\" Voltage=\"32\" Milliamps=\"20\"/><Analog Number=\"4\" Voltage=\"10\"/>"
                 "<Analog Number=\"5\"/><Input Number=\"6\" Type=\"Inverted State\"/><Input Number=\"7\" Type=\"Off\"/>"
                 "</RX27><RX27 Module=\"3\"><Input Number=\"1\" Type=\"State\"/></RX27></Modules>");
    auto module = Get<RX27InputModule>(2);
    ASSERT_TRUE(module);
    EXPECT_EQ(module->GetInputKind(1), RX27InputKind_Current) << "Voltage 32 is a current input";
    EXPECT_EQ(module->GetInputKind(2), RX27InputKind_State) << "an input overrides feedback and analog";
    EXPECT_EQ(module->GetInputKind(3), RX27InputKind_Feedback) << "feedback overrides analog";
    EXPECT_EQ(module->GetInputKind(4), RX27InputKind_Voltage);
    EXPECT_EQ(module->GetInputKind(5), RX27InputKind_Voltage) << "no Voltage is 0, a voltage input";
    EXPECT_EQ(module->GetInputKind(6), RX27InputKind_InvertedState);
    EXPECT_EQ(module->GetInputKind(7), RX27InputKind_NotConfigured);
    EXPECT_EQ(Get<RX27InputModule>(3)->GetInputKind(2), RX27InputKind_NotConfigured) << "each visit on its own module";
}

TEST_F(ModulesSection, WQEFeedbackOverridesAnInput)
{
    XML::ModulesXML section;
    // Input 1 has both Feedback and Inverted State. Feedback wins, so IsInvertedStateInput(1) is
    // false.
    Run(section, "<Modules><WQE Module=\"1\" Name=\"Direct\"><Feedback Number=\"1\"/>"
                 "<Input Number=\"1\" Type=\"Inverted State\"/><Input Number=\"2\" Type=\"State\"/>"
                 "<Input Number=\"3\" Type=\"Inverted State\"/></WQE></Modules>");
    auto module = Get<DirectModule>(1);
    ASSERT_TRUE(module);
    EXPECT_EQ(module->GetName(), "Direct");
    EXPECT_TRUE(module->IsFeedbackInput(1));
    EXPECT_FALSE(module->IsInvertedStateInput(1));
    EXPECT_TRUE(module->IsStateInput(2));
    EXPECT_TRUE(module->IsInvertedStateInput(3));
}

TEST_F(ModulesSection, AModuleListedBeforeItsElementIsStillConfigured)
{
    // TenPort 4 is added before the run. The section then configures that existing module instead
    // of adding another: the size is unchanged and the name is set.
    modules->AddModule(TenPortValveModule::PartNumber, 4);
    const std::size_t before = modules->Size();
    XML::ModulesXML section;
    Run(section, "<Modules><TenPort Module=\"4\" Name=\"Early\"/></Modules>");
    EXPECT_EQ(modules->Size(), before);
    EXPECT_EQ(Get<TenPortValveModule>(4)->GetName(), "Early");
}

TEST_F(ModulesSection, AnUnreadableModuleAttributeIsReported)
{
    XML::ModulesXML section;
    // TwentyPort's Module and Name hold an entity reference, and TenPort's Module is not a number.
    // Run still returns true, three fatal messages follow in document order, and both modules are
    // built as number 0.
    EXPECT_TRUE(Run(section, Unreadable("Modules") +
                                 "<Modules><TwentyPort Module=\"&n;\" Name=\"&n;\"/><TenPort Module=\"one\"/></Modules>"));
    const Strings fatal = FatalMessages();
    ASSERT_EQ(fatal.size(), 3u);
    EXPECT_TRUE(EndsWith(fatal[0], "Node was not type text. -- XML Property: Module (element TwentyPort, attribute Module, line 1)"))
        << fatal[0];
    EXPECT_TRUE(EndsWith(fatal[1], "Node was not type text. -- XML Property: Name (element TwentyPort, attribute Name, line 1)"))
        << fatal[1];
    EXPECT_EQ(fatal[2], "Conversion to unsigned char (byte) - Bad Lexical Cast (element TenPort, attribute Module, line 1)");
    EXPECT_TRUE(Get<TwentyPortValveModule>(0));
    EXPECT_TRUE(Get<TenPortValveModule>(0));
}

} // namespace
