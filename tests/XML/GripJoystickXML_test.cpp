/*
 * Drives the Oxvel and Varkstell grip parsers through the module, behaviour and link passes, then
 * checks the joysticks, axis masks, pushbutton items and panic and combo wiring they produce.
 * CountingJoystick stands in for a real joystick when BuildJoystick is called directly. It creates
 * functions, combos and panics on the first request for each number and keeps them in maps, so a
 * test can count what was asked for and reach the ValueFunction that recorded what a panic sent.
 * JoystickCollector visits the built behaviour list to find the joysticks. The fixture's Build
 * helper runs a parsed element through all three passes in order.
 */
#include "BehaviourPassBench.h"
#include "JoystickStandIns.h"
#include "XML/Parsers/Modules/Joystick/NumberedPushbuttonXML.h"
#include "XML/Parsers/Modules/Oxvel/OxvelJoystickXML.h"
#include "XML/Parsers/Modules/OxvelXML.h"
#include "XML/Parsers/Modules/Varkstell/TriggerXML.h"
#include "XML/Parsers/Modules/Varkstell/VarkstellJoystickXML.h"
#include "XML/Parsers/Modules/VarkstellSingleXML.h"
#include "XML/Parsers/ValveOutputXML.h"
#include "behaviours/BehaviorVisitor.h"
#include "behaviours/joysticks/Combo.h"
#include "behaviours/joysticks/Panic.h"
#include "modules/JoystickModule.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using coredata::test::BehaviourPassBench;
using Texts = std::vector<std::string>;

// A target function that keeps the values it was last sent.
class ValueFunction : public JoystickFunctionProxy {
public:
    // Stores the six values in argument order, so slot 0 holds the forward value and slot 1 the
    // backward one, which is what the panic test reads.
    void SetValues(int f, int b, int l, int r, int lt, int rt) override { values = {f, b, l, r, lt, rt}; }
    // Single-orientation updates are ignored; only SetValues is recorded.
    void SetValue(Orientation, int) override {}
    void UpdateMoving() override {}
    std::array<int, 6> values{};
};

// A joystick that hands out value functions and real combos and panics, and counts
// what was asked of it.
class CountingJoystick : public JoystickBase {
public:
    CountingJoystick() : JoystickBase("Test", 1, 1) {}
    void Accept(BehaviorVisitor&) override {}
    // Interlock names are recorded in call order; the flag is ignored.
    void AddInterlock(const std::string& name, bool) override { interlocks.push_back(name); }
    // Combos are real Combo objects made with their number, so the name the parser gives a combo
    // can be read back.
    std::shared_ptr<JoystickFunctionInterface> GetCombo(std::uint8_t n) override { return Get(combos, n, true); }
    std::shared_ptr<JoystickFunctionInterface> GetFunction(std::uint8_t n) override { return Get(functions, n, false); }
    std::shared_ptr<JoystickFunctionInterface> GetPanic(std::uint8_t n) override
    {
        // operator[] inserts an empty pointer on the first request, and that pointer is then
        // filled. Later requests for the same number get the same Panic, so the map's size counts
        // the distinct numbers asked for.
        auto& made = panics[n];
        if (!made)
            made = std::make_shared<Panic>();
        return made;
    }
    void Initialize() override {}

    // Looking up a number never requested through GetFunction inserts an empty entry and yields
    // null.
    std::shared_ptr<ValueFunction> Function(std::uint8_t n) { return std::dynamic_pointer_cast<ValueFunction>(functions[n]); }

    std::map<std::uint8_t, std::shared_ptr<JoystickFunctionInterface>> functions, combos, panics;
    Texts interlocks;

private:
    std::shared_ptr<JoystickFunctionInterface> Get(std::map<std::uint8_t, std::shared_ptr<JoystickFunctionInterface>>& kind,
                                                   std::uint8_t n, bool combo)
    {
        // Shared by functions and combos: creates the object on the first request for each number
        // and returns the cached one afterwards.
        auto& made = kind[n];
        if (!made)
            made = combo ? std::shared_ptr<JoystickFunctionInterface>(std::make_shared<Combo>(n))
                         : std::make_shared<ValueFunction>();
        return made;
    }
};

// Gathers every joystick the behaviour list hands to the visitor, in visiting order.
struct JoystickCollector : BehaviorVisitor {
    void VisitJoystick(JoystickBase& joystick) override { joysticks.push_back(&joystick); }
    std::vector<JoystickBase*> joysticks;
};

class GripParsers : public BehaviourPassBench {
protected:
    // A module element through the module, behaviour and link passes.
    template <typename P>
    std::shared_ptr<P> Build(const std::string& text, const std::string& element)
    {
        auto parser = Read<P>(text, element);
        // The passes run in the order modules, behaviours, links, each with an empty prefix and
        // the local flag set.
        parser->BuildModules(modules.get(), "", true);
        parser->BuildBehaviors(behaviours.get());
        parser->UpdateBehaviors(behaviours.get(), "", true);
        return parser;
    }

    std::vector<JoystickBase*> Joysticks()
    {
        JoystickCollector collector;
        // Joysticks are found by visiting the behaviour list, so only joysticks made in the
        // behaviour pass are counted.
        behaviours->Accept(collector);
        return collector.joysticks;
    }

    // Returns the first joystick module with the Varkstell part number, or null if the module pass
    // made none.
    JoystickModule* Varkstell()
    {
        for (const auto& candidate : modules->GetJoystickModules())
            if (candidate->GetPartNumber() == JoystickModule::VarkstellPartNumber)
                return candidate.get();
        return nullptr;
    }
};

TEST_F(GripParsers, AnEmptyOxvelJoystickIsTheGripsJoystickWithItsMainFunctionOnly)
{
    // The Type value is free text here; an unrecognised value still yields a joystick with no
    // alternate functions and logs no error.
    auto oxvel = Build<XML::OxvelXML>(R"x(<Oxvel Module="1" Name="Grip"><OxvelJoystick Type="whatever"/></Oxvel>)x", "Oxvel");
    ASSERT_TRUE(oxvel->GetJoystick());
    EXPECT_TRUE(oxvel->GetJoystick()->GetAltFunctions().empty());
    ASSERT_EQ(Joysticks().size(), 1u);
    EXPECT_TRUE(Joysticks()[0]->Matches("Oxvel", 1, 1));
    EXPECT_TRUE(Errors().empty());
    EXPECT_FALSE(Fatal());

    CountingJoystick counted;
    oxvel->GetJoystick()->BuildJoystick(counted, "Oxvel1_JS1");
    EXPECT_EQ(counted.functions.size(), 1u);
    EXPECT_TRUE(counted.combos.empty());
    EXPECT_TRUE(counted.panics.empty());
}

TEST_F(GripParsers, EveryGripJoystickHasASelectionTimerOfItsOwn)
{
    Build<XML::OxvelXML>(R"x(<Oxvel Module="1"><OxvelJoystick/></Oxvel>)x", "Oxvel");
    // A second grip must raise the count of live timers, so joysticks do not share one selection
    // timer.
    const int first = clock.LiveTimers();
    Build<XML::OxvelXML>(R"x(<Oxvel Module="1"><OxvelJoystick/></Oxvel>)x", "Oxvel");
    EXPECT_GT(clock.LiveTimers(), first);
    EXPECT_EQ(Joysticks().size(), 2u);
}

TEST_F(GripParsers, OnlyCompletePanicsAreConfiguredAndANumberOnce)
{
    // Drop has no panic functions and the last panic has no Number. First and Second both use
    // number 1 and are complete, with targets function 0 forward and function 2 backward.
    auto joystick = Read<XML::OxvelJoystickXML>(R"x(<OxvelJoystick>
        <AltFunction Number="2" Name="Wing"/>
        <Combo Number="1" Name="Both"><ComboFunction Number="0"/><ComboFunction Number="2"/></Combo>
        <Panic Number="1" Name="Drop"/>
        <Panic Number="1" Name="First" Direction="Forward"><PanicFunction Number="0" Direction="Forward"/></Panic>
        <Panic Number="1" Name="Second" Direction="Forward"><PanicFunction Number="2" Direction="Backward"/></Panic>
        <Panic Direction="Forward" Name="Unnumbered"/>
        <Trigger/>
      </OxvelJoystick>)x",
                                                "OxvelJoystick");
    EXPECT_FALSE(populated);
    EXPECT_EQ(Errors().back(), "OxvelJoystick Unknown child tag: Trigger LINE: 8");
    CountingJoystick counted;
    joystick->BuildJoystick(counted, "Oxvel1_JS1");
    ASSERT_EQ(counted.panics.size(), 1u);
    // GetPanic returns the same object for number 1, so First and Second both add their targets to
    // it, and the name read back is the one set last.
    auto panic = counted.panics.at(1);
    EXPECT_EQ(panic->GetName(), "Second");
    EXPECT_EQ(counted.combos.at(1)->GetName(), "Both");
    // Both panics' targets: function 0 forward, function 2 backward.
    panic->SetValue(Orientation::Forward, 40);
    // One forward value of 40 lands in function 0's forward slot and in function 2's backward
    // slot, and every other slot stays zero.
    EXPECT_EQ(counted.Function(0)->values, (std::array<int, 6>{40, 0, 0, 0, 0, 0}));
    EXPECT_EQ(counted.Function(2)->values, (std::array<int, 6>{0, 40, 0, 0, 0, 0}));
}

TEST_F(GripParsers, NumberedPushbuttonsNameTheModulesButtonItem)
{
    struct Case {
        const char* element;
        const char* item;
    };
    // A numbered State button names item Oxvel1_PB10. Without a Number the button falls back to 0
    // after logging an error. An Interlock button links no item to the valve.
    const Case cases[] = {
        {R"x(<Pushbutton Number="10" Type="State"><ValveOutput Part="20-Port" Module="1" Output="1"/></Pushbutton>)x",
         "Oxvel1_PB10"},
        {R"x(<Pushbutton Type="State"><ValveOutput Part="20-Port" Module="1" Output="1"/><Lamp/></Pushbutton>)x",
         "Oxvel1_PB0"},
        {R"x(<Pushbutton Number="10" Type="Interlock"><ValveOutput Part="20-Port" Module="1" Output="1"/></Pushbutton>)x",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        // A fresh module list for each case, so that the checks see only this case's 20-port
        // module.
        modules = std::make_unique<SystemModuleList>();
        auto button = Read<XML::NumberedPushbuttonXML>(c.element, "Pushbutton");
        button->BuildModules(modules.get(), "Oxvel1", true);
        const auto& valve = button->GetConsumers().Valves().front();
        if (c.item) {
            EXPECT_EQ(valve->GetUsage(), 17);
            // Both State cases expect the same valve usage, and output 1 of the 20-port module
            // must follow the button's item.
            EXPECT_TRUE(FollowsSwitch(TwentyPort, 1, c.item));
        } else {
            EXPECT_EQ(PortAfter<bool>(TwentyPort, 1, "Oxvel1_PB10", true), -1);
        }
    }
    EXPECT_EQ(Errors(), (Texts{"Pushbutton without Number  LINE: 1", "[Numbered]Pushbutton unknown child tag: Lamp  LINE: 1"}));
}

TEST_F(GripParsers, TheVarkstellJoystickGivesTheModuleItsMasks)
{
    struct Case {
        const char* joystick;
        std::array<int, 3> masks;
        bool unsupported;
    };
    // Masks are primary, secondary and interlock. Dual gives 1, 1. 3-Axis sets the primary mask to
    // 3 but is still logged as unsupported. Lower-case "dual" is unsupported and leaves every mask
    // at 0. An Interlock trigger sets the interlock mask to 1, but a State trigger after it brings
    // the mask back to 0.
    const Case cases[] = {
        {R"x(<VarkstellJoystick Type="Dual"/>)x", {1, 1, 0}, false},
        {R"x(<VarkstellJoystick Type="3-Axis"/>)x", {3, 1, 0}, true},
        {R"x(<VarkstellJoystick Type="dual"/>)x", {0, 0, 0}, true},
        {R"x(<VarkstellJoystick Type="Dual"><Trigger Type="Interlock"/></VarkstellJoystick>)x", {1, 1, 1}, false},
        {R"x(<VarkstellJoystick Type="Dual"><Trigger Type="Interlock"/><Trigger Type="State"/></VarkstellJoystick>)x",
         {1, 1, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joystick);
        log.Clear();
        // Fresh lists for each case, so Varkstell() and Joysticks() see only this case's module
        // and joystick.
        modules = std::make_unique<SystemModuleList>();
        behaviours = std::make_unique<SystemBehaviorList>();
        Build<XML::VarkstellSingleXML>(std::string(R"x(<VarkstellSingle Module="1">)x") + c.joystick + "</VarkstellSingle>",
                                       "VarkstellSingle");
        JoystickModule* module = Varkstell();
        ASSERT_TRUE(module);
        EXPECT_EQ((std::array<int, 3>{module->GetPrimaryAxisMask(), module->GetSecondaryAxisMask(),
                                      module->GetInterlockMask()}),
                  c.masks);
        const Texts errors = Errors();
        const bool reported = std::any_of(errors.begin(), errors.end(), [](const std::string& line) {
            return line.find("Varkstell::Joystick - Unsupported type") != std::string::npos;
        });
        EXPECT_EQ(reported, c.unsupported);
        EXPECT_NE(std::find(errors.begin(), errors.end(), "VarkstellJoystickXML - Behavior Built"), errors.end());
        EXPECT_NE(std::find(errors.begin(), errors.end(), "Varkstell - Switch List empty  LINE: 1"), errors.end());
        ASSERT_EQ(Joysticks().size(), 1u);
        EXPECT_TRUE(Joysticks()[0]->Matches("Varkstell", 1, 1));
    }
}

TEST_F(GripParsers, TheTriggerIsTheInterlockOrAStateButton)
{
    const char* const interlock = R"x(<VarkstellJoystick Type="Dual"><Trigger Type="Interlock">
        <ValveOutput Part="20-Port" Module="1" Output="1"/></Trigger></VarkstellJoystick>)x";
    auto joystick = Read<XML::VarkstellJoystickXML>(interlock, "VarkstellJoystick");
    // An Interlock trigger leaves the default at 0 and links no output to the trigger item;
    // instead BuildJoystick registers that item as the joystick's interlock.
    EXPECT_EQ(joystick->GetDefault(), 0);
    joystick->BuildModules(modules.get(), "Varkstell1", true);
    EXPECT_EQ(PortAfter<bool>(TwentyPort, 1, "Varkstell1_JS1_TR", true), -1);
    CountingJoystick counted;
    joystick->BuildJoystick(counted, "Varkstell1_JS1");
    EXPECT_EQ(counted.interlocks, Texts{"Varkstell1_JS1_TR"});
    // Only has to run; nothing is checked after it.
    joystick->Create(behaviours.get(), "Varkstell1", "Varkstell", 1);

    const char* const state = R"x(<VarkstellJoystick Type="Dual" Default="2"><Trigger Type="State">
        <ValveOutput Part="20-Port" Module="1" Output="1"/><Lamp/></Trigger></VarkstellJoystick>)x";
    auto stated = Read<XML::VarkstellJoystickXML>(state, "VarkstellJoystick");
    // Default is read from its attribute. A State trigger adds no interlock mask and no interlock,
    // and acts as an ordinary button whose valve follows Varkstell1_JS1_TR.
    EXPECT_EQ(stated->GetDefault(), 2);
    EXPECT_EQ(stated->GetInterlockMask(), 0);
    CountingJoystick notInterlocked;
    stated->BuildJoystick(notInterlocked, "Varkstell1_JS1");
    EXPECT_TRUE(notInterlocked.interlocks.empty());
    stated->BuildModules(modules.get(), "Varkstell1", true);
    EXPECT_EQ(stated->GetTrigger()->GetConsumers().Valves().front()->GetUsage(), 17);
    EXPECT_TRUE(FollowsSwitch(TwentyPort, 1, "Varkstell1_JS1_TR"));
    const Texts errors = Errors();
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Pushbutton unknown child tag: Lamp  LINE: 2"), errors.end());
}

} // namespace
