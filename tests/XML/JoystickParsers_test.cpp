/*
 * Tests the joystick module parsers, from a TZLR element down to its joysticks, functions,
 * movements and pushbuttons. BuildTZLR drives a document through three passes: populate every TZLR
 * element, build modules and behaviours, then link once all behaviours exist. Read populates a
 * single parser for tests that call its passes by hand. Results are checked on the built modules'
 * masks and names, on the behaviour list through a visitor, and by writing value items and reading
 * the valve ports that should follow them. Logged errors and fatal messages carry element,
 * attribute and line.
 */
#include "JoystickStandIns.h"
#include "XML/Parsers/Modules/Joystick/AltFunctionXML.h"
#include "XML/Parsers/Modules/Joystick/Inputs/JoystickInputKinds.h"
#include "XML/Parsers/Modules/Joystick/JoystickMovementXML.h"
#include "XML/Parsers/Modules/Joystick/JoystickXML.h"
#include "XML/Parsers/Modules/Joystick/MainFunctionXML.h"
#include "XML/Parsers/Modules/Joystick/PushbuttonXML.h"
#include "XML/Parsers/Modules/TZLR_XML.h"
#include "XML/Parsers/ValveOutputXML.h"
#include "XmlTestBench.h"
#include "support/VirtualClock.h"
#include "app/ModuleItems.h"
#include "behaviours/SystemBehaviorList.h"
#include "behaviours/joysticks/Combo.h"
#include "behaviours/joysticks/JoystickFunctionInterface.h"
#include "CoreData/LocalFactory.h"
#include "modules/JoystickModule.h"
#include "modules/OutputModule.h"
#include "modules/SystemModuleList.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using coredata::test::XmlTestBench;
using Texts = std::vector<std::string>;

// The fatal message for a joystick number outside the accepted range; the cases below show that 0
// and 6 produce it and 5 does not.
const char* const InvalidNumber = "JoystickXML::GetJsBitMask(): Invalid JS Number! (element Joystick, attribute Number, line 1)";

class JoystickParsers : public XmlTestBench {
protected:
    // The factory is reset and reseeded before the module items are declared, so items from an
    // earlier test do not carry over.
    JoystickParsers()
    {
        CoreData::LocalFactory::ResetAll();
        factory.SeedExternalItems();
        DeclareModuleItems();
        XML::RegisterJoystickInputKinds();
        modules = std::make_unique<SystemModuleList>();
        behaviours = std::make_unique<SystemBehaviorList>();
    }

    // Populates a parser of type P with the first element of text named like it.
    template <typename P>
    std::shared_ptr<P> Read(const std::string& text, const std::string& element)
    {
        auto document = Document(text);
        // Find's result goes to Populate unchecked; if the document fails, an unpopulated parser
        // is returned.
        auto parser = std::make_shared<P>();
        if (document)
            parser->Populate(Find(document->Root(), element));
        return parser;
    }

    // Every "TZLR" element of text through the module and behaviour passes, then the
    // link pass; the parsers are kept.
    void BuildTZLR(const std::string& text)
    {
        auto document = Document("<Modules>" + text + "</Modules>");
        ASSERT_TRUE(document);
        // Matches skips children that are not TZLR elements, including whitespace text nodes
        // between them.
        for (const xmlNode* node = document->Root()->children; node; node = node->next) {
            auto parser = std::make_shared<XML::TZLR_XML>();
            if (!parser->Matches(node))
                continue;
            parser->Populate(node);
            tzlr.push_back(parser);
        }
        // Every parser builds its modules and behaviours before any parser links, so a link can
        // name a joystick defined by a later TZLR element.
        for (const auto& parser : tzlr) {
            parser->BuildModules(modules.get(), "", true);
            parser->BuildBehaviors(behaviours.get());
        }
        for (const auto& parser : tzlr)
            parser->UpdateBehaviors(behaviours.get(), "", true);
    }

    // Returns at the first module with this part and number. The result is null if none matches or
    // if that module is not a JoystickModule.
    JoystickModule* FindJoystickModule(unsigned part, unsigned number)
    {
        for (const auto& module : modules->Modules())
            if (module->GetPartNumber() == part && module->GetModuleNumber() == number)
                return dynamic_cast<JoystickModule*>(module.get());
        return nullptr;
    }

    // The value of a valve port after its command item has been written.
    template <typename T>
    int PortAfter(unsigned part, unsigned number, int port, const std::string& item, T value)
    {
        // Unlike FindJoystickModule, this loop keeps the last match. A result of -1 separates a
        // missing module from a port that reads 0.
        OutputModule* module = nullptr;
        for (const auto& candidate : modules->Modules())
            if (candidate->GetPartNumber() == part && candidate->GetModuleNumber() == number)
                module = dynamic_cast<OutputModule*>(candidate.get());
        if (!module)
            return -1;
        // The port handle is taken before the write and read after it, so the result is the port's
        // response to that value.
        auto handle = module->GetOutputDatum(port);
        CoreData::LocalFactory::GetDatum<T>(item, false)->Write(value);
        return handle->Read();
    }
    // True when the port follows the item: on with it, off without it.
    bool Follows(unsigned part, int port, const std::string& item)
    {
        // Always uses module number 1. Writing 100 must make the port positive, and writing 0 must
        // then make it exactly 0.
        return PortAfter<int>(part, 1, port, item, 100) > 0 && PortAfter<int>(part, 1, port, item, 0) == 0;
    }
    bool FollowsSwitch(unsigned part, int port, const std::string& item)
    {
        return PortAfter<bool>(part, 1, port, item, true) > 0 && PortAfter<bool>(part, 1, port, item, false) == 0;
    }

    coredata::test::VirtualClock clock;
    std::unique_ptr<SystemModuleList> modules;
    std::unique_ptr<SystemBehaviorList> behaviours;
    std::vector<std::shared_ptr<XML::TZLR_XML>> tzlr;
};

// Part numbers passed to PortAfter to find the valve modules that the XML names as "10-Port" and
// "20-Port".
constexpr unsigned TenPort = 3306417;
constexpr unsigned TwentyPort = 57203;

TEST_F(JoystickParsers, TheModuleGetsTheMasksOfItsJoysticks)
{
    struct Case {
        const char* name;
        std::string modules;
        std::array<int, 3> masks;
        Texts fatal;
    };
    const Texts one{InvalidNumber};
    // Joystick number N sets bit N-1. In the first case, joystick 1 Dual sets 0x01 in both the
    // primary and secondary masks. Joystick 3 LR adds 0x04 to primary, giving 0x05, and its
    // interlock button gives interlock 0x04. Types are case-sensitive, two elements for module 1
    // combine their masks, the later of two pushbuttons decides, and joystick 6 fails once for
    // each mask it would set.
    const Case cases[] = {
        {"dual and interlocked LR",
         R"(<TZLR Module="1"><Joystick Number="1" Type="Dual"/>
            <Joystick Number="3" Type="LR"><Pushbutton Type="Interlock"/></Joystick></TZLR>)",
         {0x05, 0x01, 0x04}, {}},
        {"two elements of one module",
         R"(<TZLR Module="1"><Joystick Number="1" Type="FB"/></TZLR><TZLR Module="1"><Joystick Number="2" Type="FB"/></TZLR>)",
         {0x03, 0, 0}, {}},
        {"wrong case", R"(<TZLR Module="1"><Joystick Number="2" Type="lr"/><Joystick Number="3" Type="dual"/></TZLR>)",
         {0, 0, 0}, {}},
        {"number 5", R"(<TZLR Module="1"><Joystick Number="5" Type="LR"/></TZLR>)", {0x10, 0, 0}, {}},
        {"number 0", R"(<TZLR Module="1"><Joystick Number="0" Type="FB"/></TZLR>)", {0, 0, 0}, one},
        {"number 6, dual, interlock",
         R"(<TZLR Module="1"><Joystick Number="6" Type="Dual"><Pushbutton Type="Interlock"/></Joystick></TZLR>)",
         {0, 0, 0}, {InvalidNumber, InvalidNumber, InvalidNumber}},
        {"the second pushbutton counts",
         R"(<TZLR Module="1"><Joystick Number="1" Type="FB"><Pushbutton Type="Interlock"/><Pushbutton Type="State"/></Joystick>
            <Joystick Number="2" Type="FB"><Pushbutton Type="State"/><Pushbutton Type="Interlock"/></Joystick></TZLR>)",
         {0x03, 0, 0x02}, {}},
        {"no joystick", R"(<TZLR Module="1" Name="Cab"/>)", {0, 0, 0}, {}},
    };
    // Each case starts from fresh lists, parsers and log, so no masks or messages carry over
    // between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modules = std::make_unique<SystemModuleList>();
        behaviours = std::make_unique<SystemBehaviorList>();
        tzlr.clear();
        log.Clear();
        BuildTZLR(c.modules);
        JoystickModule* module = FindJoystickModule(JoystickModule::TZLRPartNumber, 1);
        ASSERT_TRUE(module);
        EXPECT_EQ((std::array<int, 3>{module->GetPrimaryAxisMask(), module->GetSecondaryAxisMask(),
                                      module->GetInterlockMask()}),
                  c.masks);
        EXPECT_EQ(FatalMessages(), c.fatal);
    }
    // The log was cleared in every case, so only the last case's errors remain: a TZLR with no
    // joystick and no switch. That case's module also keeps its Name.
    EXPECT_EQ(Errors(), (Texts{"Joystick List empty  LINE: 1", "Switch List empty  LINE: 1"}));
    EXPECT_EQ(FindJoystickModule(JoystickModule::TZLRPartNumber, 1)->GetName(), "Cab");
}

TEST_F(JoystickParsers, AModuleOfTheOtherMakeIsLeftAlone)
{
    // A Varkstell module 1 exists first; the TZLR element must make its own module and leave this
    // one's masks and name untouched.
    modules->AddModule(JoystickModule::VarkstellPartNumber, 1);
    BuildTZLR(R"(<TZLR Module="1" Name="Cab"><Joystick Number="1" Type="Dual"/></TZLR>)");
    JoystickModule* varkstell = FindJoystickModule(JoystickModule::VarkstellPartNumber, 1);
    ASSERT_TRUE(varkstell);
    EXPECT_EQ(varkstell->GetPrimaryAxisMask(), 0);
    EXPECT_EQ(varkstell->GetSecondaryAxisMask(), 0);
    EXPECT_NE(varkstell->GetName(), "Cab");
    EXPECT_EQ(FindJoystickModule(JoystickModule::TZLRPartNumber, 1)->GetPrimaryAxisMask(), 1);
}

TEST_F(JoystickParsers, JoystickFaultsAreReportedWithTheirLines)
{
    // Lines are DOCTYPE 1, TZLR 2, Joystick 3, MainFunction 4, Trigger 5. The entity-valued Type
    // is left empty, the missing Number and the unreadable Default read as 0, and the prefix is
    // built from number 0.
    auto joystick = Read<XML::JoystickXML>("<!DOCTYPE TZLR [<!ENTITY e \"Dual\">]>\n<TZLR>\n"
                                           "<Joystick Type=\"&e;\" Default=\"x\" Name=\"Left stick\">\n"
                                           "  <MainFunction/>\n"
                                           "  <Trigger Type=\"Interlock\"/>\n"
                                           "</Joystick></TZLR>",
                                           "Joystick");
    EXPECT_EQ(joystick->GetNumber(), 0);
    EXPECT_EQ(joystick->GetType(), "");
    EXPECT_EQ(joystick->GetDefault(), 0);
    EXPECT_EQ(joystick->GetPrefix(), "_JS0");
    EXPECT_EQ(Errors(), (Texts{"Joystick without Number  LINE: 3", "Joystick Unknown child tag: Trigger LINE: 5"}));
    const Texts fatal = FatalMessages();
    ASSERT_EQ(fatal.size(), 2u);
    EXPECT_NE(fatal[0].find("Node was not type text. -- XML LINE: 3 Type"), std::string::npos) << fatal[0];
    EXPECT_EQ(fatal[1], "Conversion to unsigned char (byte) - Bad Lexical Cast (element Joystick, attribute Default, line 3)");
}

TEST_F(JoystickParsers, MovementsNameTheFunctionsValueItems)
{
    auto main = Read<XML::MainFunctionXML>(R"(<MainFunction Name="Plow">
        <RightTwist><ValveOutput Part="20-Port" Module="1" Output="1"/></RightTwist>
        <Forward><ValveOutput Part="20-Port" Module="1" Output="1"/></Forward>
        <LeftTwist><ValveOutput Part="20-Port" Module="1" Output="5"/></LeftTwist>
        <Right><ValveOutput Part="20-Port" Module="1" Output="4"/></Right>
        <Left><ValveOutput Part="20-Port" Module="1" Output="3"/></Left>
        <Backward Name="Lower"><ValveOutput Part="20-Port" Module="1" Output="2"/>
          <ValveOutput Part="20-Port" Module="1" Output="6"/><ValveOutput Part="10-Port" Module="1" Output="6"/></Backward>
        <forward><ValveOutput Part="20-Port" Module="1" Output="7"/></forward>
      </MainFunction>)",
                                          "MainFunction");
    Texts suffixes;
    // GetMovements is keyed by orientation, so iteration follows direction order whatever the
    // order in the file.
    for (const auto& [orientation, movement] : main->GetMovements())
        suffixes.push_back(movement->GetPrefix());
    EXPECT_EQ(suffixes, (Texts{"_FW", "_BK", "_LF", "_RT", "_LTW", "_RTW"}));
    EXPECT_EQ(Errors(), Texts{"MainFunction Unknown child tag: forward LINE: 9"});

    // Value item names join the prefix, _MAIN and the movement suffix; for example, TZLR1_JS1
    // gives TZLR1_JS1_MAIN_BK for Backward.
    main->BuildModules(modules.get(), "TZLR1_JS1", true);
    // Forward and RightTwist share port 1: the movements are built in direction
    // order, whatever their order in the file, so the last one binds it.
    EXPECT_TRUE(Follows(TwentyPort, 1, "TZLR1_JS1_MAIN_RTW"));
    EXPECT_TRUE(Follows(TwentyPort, 3, "TZLR1_JS1_MAIN_LF"));
    EXPECT_TRUE(Follows(TwentyPort, 4, "TZLR1_JS1_MAIN_RT"));
    EXPECT_TRUE(Follows(TwentyPort, 5, "TZLR1_JS1_MAIN_LTW"));
    // Three outputs follow one item, in document order.
    const auto& backward = main->GetMovements().at(Orientation::Backward);
    std::vector<int> outputs;
    for (const auto& valve : backward->GetValveOutputs()) {
        outputs.push_back(valve->GetOutput());
        // Every valve output in the movement reports usage 10.
        EXPECT_EQ(valve->GetUsage(), 10);
    }
    // Port 6 of the 20-Port and port 6 of the 10-Port are on separate modules, so both entries
    // follow the same item.
    EXPECT_EQ(outputs, (std::vector<int>{2, 6, 6}));
    EXPECT_TRUE(Follows(TwentyPort, 2, "TZLR1_JS1_MAIN_BK"));
    EXPECT_TRUE(Follows(TwentyPort, 6, "TZLR1_JS1_MAIN_BK"));
    EXPECT_TRUE(Follows(TenPort, 6, "TZLR1_JS1_MAIN_BK"));
    EXPECT_EQ(backward->GetMovementName(), "Lower");
    EXPECT_FALSE(Fatal());
}

TEST_F(JoystickParsers, AnUnreadableMovementNameIsReportedAndTheParseGoesOn)
{
    auto main = Read<XML::MainFunctionXML>("<!DOCTYPE MainFunction [<!ENTITY e \"Raise\">]>\n"
                                           "<MainFunction>\n"
                                           "  <Forward Name=\"&e;\"><ValveOutput Part=\"20-Port\" Module=\"1\" Output=\"1\"/></Forward>\n"
                                           "  <Backward/>\n"
                                           "</MainFunction>",
                                           "MainFunction");
    ASSERT_EQ(main->GetMovements().size(), 2u);
    EXPECT_EQ(main->GetMovements().at(Orientation::Forward)->GetValveOutputs().size(), 1u);
    const Texts fatal = FatalMessages();
    ASSERT_EQ(fatal.size(), 1u);
    EXPECT_NE(fatal[0].find("Node was not type text. -- XML LINE: 3 Name"), std::string::npos) << fatal[0];
}

TEST_F(JoystickParsers, FunctionsOfAJoystick)
{
    BuildTZLR(R"(<TZLR Module="1"><Joystick Number="1" Type="Dual">
        <MainFunction Name="Plow"><Forward><ValveOutput Part="20-Port" Module="1" Output="1"/></Forward></MainFunction>
        <AltFunction Number="3" Name="Wing"><Forward><ValveOutput Part="20-Port" Module="1" Output="2"/></Forward></AltFunction>
        <MainFunction Name="Front plow"><Backward><ValveOutput Part="20-Port" Module="1" Output="3"/></Backward></MainFunction>
        <AltFunction Number="0" Name="Nothing"><Forward><ValveOutput Part="20-Port" Module="1" Output="4"/></Forward></AltFunction>
        <AltFunction Name="Unnumbered"/>
        <Combo Number="1" Name="Both"><ComboFunction Number="1"/><ComboFunction Number="1"/><ComboFunction Number="0"/></Combo>
        <Combo Number="2"/>
      </Joystick></TZLR>)");
    // One joystick behaviour is added to those a fresh list already holds.
    EXPECT_EQ(behaviours->Size(), SystemBehaviorList().Size() + 1);
    EXPECT_TRUE(Follows(TwentyPort, 1, "TZLR1_JS1_MAIN_FW"));
    EXPECT_TRUE(Follows(TwentyPort, 3, "TZLR1_JS1_MAIN_BK")) << "the second main function adds to the first";
    EXPECT_TRUE(Follows(TwentyPort, 2, "TZLR1_JS1_ALT3_FW"));
    // Alternate 0 is rejected, so its port stays 0 even after 100 is written.
    EXPECT_EQ(PortAfter<int>(TwentyPort, 1, 4, "TZLR1_JS1_ALT0_FW", 100), 0) << "alternate 0 is not built";
    EXPECT_EQ(Errors(), (Texts{"AltFunction number 0 is the main function  LINE: 5",
                               "AltFunction without Number  LINE: 6",
                               "AltFunction number 0 is the main function  LINE: 6", "Switch List empty  LINE: 1"}));

    // The joystick's own functions and combos carry the names.
    struct Finder : BehaviorVisitor {
        // The visitor keeps the last joystick visited; this list holds only one.
        void VisitJoystick(JoystickBase& found) override { joystick = &found; }
        JoystickBase* joystick = nullptr;
    } finder;
    behaviours->Accept(finder);
    ASSERT_TRUE(finder.joystick);
    EXPECT_TRUE(finder.joystick->Matches("TZLR", 1, 1));
    // The second main function's name replaces the first one's, while its movements add to the
    // first one's.
    EXPECT_EQ(finder.joystick->GetFunction(0)->GetName(), "Front plow");
    EXPECT_EQ(finder.joystick->GetFunction(3)->GetName(), "Wing");
    auto both = std::dynamic_pointer_cast<Combo>(finder.joystick->GetCombo(1));
    ASSERT_TRUE(both);
    EXPECT_EQ(both->GetName(), "Both");
    std::vector<int> members;
    for (const auto& member : both->Members())
        members.push_back(member->GetNumber());
    // Combo members are kept as written, including the repeated 1 and the 0.
    EXPECT_EQ(members, (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(finder.joystick->GetCombo(2)->GetName(), "");
}

TEST_F(JoystickParsers, AStatePushbuttonNamesTheButtonsItem)
{
    BuildTZLR(R"(<TZLR Module="1">
        <Joystick Number="1" Type="FB"/>
        <Joystick Number="2" Type="FB"><Pushbutton Type="State">
          <ValveOutput Part="10-Port" Module="1" Output="7"/><ValveOutput Part="10-Port" Module="1" Output="8"/>
          <ComboEnable Part="TZLR" Module="1" Joystick="1" Function="1"/><Lamp/>
        </Pushbutton></Joystick>
        <Joystick Number="3" Type="FB"><Pushbutton Type="Lamp"><ValveOutput Part="10-Port" Module="1" Output="9"/></Pushbutton></Joystick>
      </TZLR>)");
    // The button's item is the joystick prefix plus _PB.
    EXPECT_TRUE(FollowsSwitch(TenPort, 8, "TZLR1_JS2_PB"));
    EXPECT_EQ(PortAfter<bool>(TenPort, 1, 7, "TZLR1_JS2_PB", true), 0) << "the later valve output replaces the earlier";
    EXPECT_EQ(PortAfter<bool>(TenPort, 1, 9, "TZLR1_JS3_PB", true), 0) << "only a State button binds";
    EXPECT_EQ(Errors(), (Texts{"Pushbutton unknown child tag: Lamp  LINE: 5", "Switch List empty  LINE: 1"}));
}

TEST_F(JoystickParsers, TheMainFunctionsItemsAreAlwaysInProcess)
{
    auto joystick = Read<XML::JoystickXML>(R"(<Joystick Number="1" Type="Dual">
        <MainFunction><Forward><ValveOutput Part="20-Port" Module="1" Output="1"/></Forward></MainFunction>
        <AltFunction Number="1"><Forward><ValveOutput Part="20-Port" Module="1" Output="2"/></Forward></AltFunction>
      </Joystick>)",
                                           "Joystick");
    // Built with local false; the main function's items are still created in process, so its port
    // follows them.
    joystick->BuildModules(modules.get(), "TZLR1", false);
    EXPECT_TRUE(Follows(TwentyPort, 1, "TZLR1_JS1_MAIN_FW"));
    // The alternate function's output asks the data store, which has no such item.
    const Texts fatal = FatalMessages();
    ASSERT_EQ(fatal.size(), 1u);
    EXPECT_NE(fatal[0].find("TZLR1_JS1_ALT1_FW does not exist"), std::string::npos) << fatal[0];
}

TEST_F(JoystickParsers, ATZLRJoystickHasNoPanics)
{
    // The panic input sits in a State button, and its error is logged after the empty-switch-list
    // error.
    BuildTZLR(R"(<TZLR Module="1"><Joystick Number="1" Type="FB"/>
        <Joystick Number="2" Type="FB"><Pushbutton Type="State">
          <PanicEnable Part="TZLR" Module="1" Joystick="1" Function="0"/>
        </Pushbutton></Joystick></TZLR>)");
    EXPECT_EQ(Errors(), (Texts{"Switch List empty  LINE: 1", "TZLR / TZLS joysticks do not support panic functions!"}));
}

} // namespace
