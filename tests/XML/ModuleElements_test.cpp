/*
 * Tests the element children of module sections: analog, feedback and input usages, valve outputs
 * bound below hub inputs, and hub outputs below gates. The ModuleElements bench registers, for
 * every analog usage element and for spreader feedback, makers that create RecordingUsage objects
 * writing into events. It stores what each registration call returned and registers those again in
 * its destructor. Tests then run a Modules section and compare the recorded calls, the modules
 * created, the bound switch outputs and the logged or fatal messages.
 */
#include "SectionBench.h"
#include "XML/Parsers/AnalogXML.h"
#include "XML/Parsers/FeedbackXML.h"
#include "XML/Parsers/Logic/LogicXML.h"
#include "XML/Parsers/Modules/ModulesXML.h"
#include "modules/DirectModule.h"
#include "modules/RX27InputModule.h"
#include "modules/TenPortValveModule.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace coredata::test;
using Strings = std::vector<std::string>;

// Module inputs and outputs, with stand-ins for the analog and feedback usage elements
// that record what they are given.
class ModuleElements : public SectionBench {
protected:
    ModuleElements()
    {
        // Every name in AnalogXML::UsageElements gets a recording maker. The kind is captured so
        // that each usage records its own element name.
        for (const char* kind : XML::AnalogXML::UsageElements) {
            XML::AnalogXML::UsageKind standIn{[this, kind] { return std::make_shared<RecordingUsage>(kind, events); }, {}};
            // Only LargeWing gets a setRange hook. It logs the range with %g, so a range of 0 to
            // 10 prints as "0-10".
            if (std::string(kind) == "LargeWing")
                standIn.setRange = [this](XMLParser&, double minimum, double maximum, const std::string& unit) {
                    char text[64];
                    std::snprintf(text, sizeof text, "LargeWing range %g-%g %s", minimum, maximum, unit.c_str());
                    events.push_back(text);
                };
            // The UsageKind that RegisterUsage returns is stored per kind and handed back to
            // RegisterUsage in the destructor.
            m_Analog.emplace(kind, XML::AnalogXML::RegisterUsage(kind, standIn));
        }
        // The returned Maker is kept and registered again in the destructor, the same way as the
        // analog kinds.
        m_Feedback = XML::FeedbackXML::RegisterSpreaderFeedback(
            [this] { return std::make_shared<RecordingUsage>("SpreaderFeedback", events); });
    }

    ~ModuleElements() override
    {
        for (auto& [kind, previous] : m_Analog)
            XML::AnalogXML::RegisterUsage(kind, previous);
        XML::FeedbackXML::RegisterSpreaderFeedback(m_Feedback);
    }

    bool RunModules(const std::string& content) { return Run(section, "<Modules>\n" + content + "</Modules>"); }

    // Searches by part and module number in list order, and returns null when no listed module
    // matches.
    std::shared_ptr<Module> Find(unsigned int part, unsigned int number)
    {
        for (const auto& module : modules->Modules())
            if (module->GetPartNumber() == part && module->GetModuleNumber() == number)
                return module;
        return nullptr;
    }

    XML::ModulesXML section;

private:
    std::map<std::string, XML::AnalogXML::UsageKind> m_Analog;
    XML::FeedbackXML::Maker m_Feedback;
};

TEST_F(ModuleElements, InputItemsAreNamedAfterTheModuleAndTheInput)
{
    Record("AndInput");
    // Hub analog 4 has Milliamps, so its item is Hub_AN4_mA. Analog 2 has only Voltage and is
    // Hub_AN2. Analog 1 of RX27 module 1 has both attributes and is also named with _mA.
    EXPECT_TRUE(RunModules("<Hub><Analog Number=\"4\" Milliamps=\"20\"><LinearAnalogSensor/></Analog>"
                           "<Analog Number=\"2\" Voltage=\"5\"><SpreaderAnalog/></Analog>"
                           "<Input Number=\"1\"><AndInput/></Input></Hub>"
                           "<TenPort Module=\"2\"><Feedback Number=\"3\"><SpreaderFeedback/></Feedback></TenPort>"
                           "<RX27 Module=\"1\"><Analog Number=\"1\" Voltage=\"32\" Milliamps=\"1\"><LinearAnalogSensor/>"
                           "</Analog></RX27>"));
    // Each usage gets a modules call, then each analog usage gets a behaviours call after its
    // module's modules calls. All link calls come after every other call, in the same module
    // order.
    EXPECT_EQ(events, (Strings{
                          "LinearAnalogSensor modules Hub_AN4_mA local",
                          "SpreaderAnalog modules Hub_AN2 local",
                          "AndInput modules Hub_IN1 local",
                          "LinearAnalogSensor behaviours",
                          "SpreaderAnalog behaviours",
                          "LinearAnalogSensor modules RX271_AN1_mA local",
                          "LinearAnalogSensor behaviours",
                          "SpreaderFeedback modules 10P2_FB3 local",
                          "LinearAnalogSensor link Hub_AN4_mA local",
                          "SpreaderAnalog link Hub_AN2 local",
                          "AndInput link Hub_IN1 local",
                          "LinearAnalogSensor link RX271_AN1_mA local",
                          "SpreaderFeedback link 10P2_FB3 local",
                      }))
        << "the hub first, then RX27 before TenPort; analog inputs build behaviours";
}

TEST_F(ModuleElements, TheAnalogInputRangeOfALargeWing)
{
    struct RangeCase {
        const char* attributes;
        std::string name;
        std::string range; // "" for none
    };
    // Voltage 10 with Milliamps 5 gives a 0-10 V range, and Milliamps 20 with Voltage 5 gives a
    // 4-20 mA range. Both item names carry _mA because Milliamps is present, and with no
    // attributes setRange is not called at all.
    const RangeCase cases[] = {
        {"Voltage=\"10\" Milliamps=\"5\"", "Hub_AN1_mA", "LargeWing range 0-10 V"},
        {"Milliamps=\"20\" Voltage=\"5\"", "Hub_AN1_mA", "LargeWing range 4-20 mA"},
        {"Voltage=\"5\"", "Hub_AN1", "LargeWing range 0-5 V"},
        {"", "Hub_AN1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        Reset();
        XML::ModulesXML modulesSection;
        Run(modulesSection, std::string("<Modules><Hub><Analog Number=\"1\" ") + c.attributes +
                                "><LargeWing/></Analog></Hub></Modules>");
        Strings expected;
        if (!c.range.empty())
            expected.push_back(c.range);
        // The expected calls follow the three-pass order, and only the behaviours call carries no
        // item name.
        for (const char* pass : {"modules ", "behaviours", "link "})
            expected.push_back(std::string("LargeWing ") + pass + (pass[0] == 'b' ? "" : c.name + " local"));
        EXPECT_EQ(events, expected);
    }
}

TEST_F(ModuleElements, TheLastUsageChildRemainsAndUnknownChildrenAreLogged)
{
    EXPECT_TRUE(RunModules("<TenPort Module=\"1\">\n<Analog Number=\"1\"><LinearAnalogSensor/><SpreaderAnalog/>\n"
                           "<Digital/></Analog>\n<Feedback Number=\"2\"><Counter/></Feedback>\n"
                           "<Input Number=\"3\"><Output/></Input></TenPort>"));
    EXPECT_EQ(events, (Strings{"SpreaderAnalog modules 10P1_AN1 local", "SpreaderAnalog behaviours",
                               "SpreaderAnalog link 10P1_AN1 local"}));
    EXPECT_EQ(Errors(), (Strings{"Analog unknown child tag: Digital  LINE: 4", "Feedback unknown child tag: Counter  LINE: 5",
                                 "Input unknown child tag: Output  LINE: 6"}));
}

TEST_F(ModuleElements, AValveOutputBelowAHubInputSwitchesItsPortAfterTheInput)
{
    const std::string beacon = "<ValveOutput Part=\"10-Port\" Module=\"2\" Output=\"5\" Name=\"Beacon\"/>";
    // Both hub inputs bind the same valve output, output 5 of 10-Port module 2.
    EXPECT_TRUE(RunModules("<Hub><Input Number=\"3\" Type=\"State\">" + beacon + "</Input>"
                           "<Input Number=\"2\" Type=\"State\">" + beacon + "</Input></Hub>"));
    auto module = std::dynamic_pointer_cast<TenPortValveModule>(Find(TenPortValveModule::PartNumber, 2));
    ASSERT_TRUE(module) << "the valve output creates its module";
    // The count of 10-Port modules shows that the second ValveOutput used the module the first one
    // created.
    std::size_t tenPorts = 0;
    for (const auto& listed : modules->Modules())
        tenPorts += listed->GetPartNumber() == TenPortValveModule::PartNumber;
    EXPECT_EQ(tenPorts, 1u);
    EXPECT_EQ(SwitchOutputs(), Strings{"Beacon"});

    auto port = module->GetOutputDatum(5);
    // Input 3's binding was replaced, so writing it leaves the port at 0. Input 2 then drives the
    // port to 100.
    Local<bool>("Hub_IN3")->Write(true);
    EXPECT_EQ(port->Read(), 0) << "the second binding of the port replaced the first";
    Local<bool>("Hub_IN2")->Write(true);
    EXPECT_EQ(port->Read(), 100);
    EXPECT_TRUE(Errors().empty());
    EXPECT_FALSE(Fatal());
}

TEST_F(ModuleElements, AValveOutputOnModulesOfOtherKinds)
{
    // A WQE part gives a DirectModule whose output is switched. An RX27 part creates an input
    // module and binds no switch.
    EXPECT_TRUE(RunModules("<Hub><Input Number=\"1\">"
                           "<ValveOutput Part=\"WQE\" Module=\"3\" Output=\"2\" Name=\"Pump\"/></Input>"
                           "<Input Number=\"2\"><ValveOutput Part=\"RX27\" Module=\"4\" Output=\"1\" Name=\"None\"/></Input>"
                           "</Hub>"));
    auto direct = std::dynamic_pointer_cast<DirectModule>(Find(DirectModule::PartNumber, 3));
    ASSERT_TRUE(direct);
    auto pump = direct->GetOutputDatum(2);
    Local<bool>("Hub_IN1")->Write(true);
    EXPECT_EQ(pump->Read(), 100);
    EXPECT_TRUE(Find(RX27InputModule::PartNumber, 4)) << "the input module is created";
    EXPECT_EQ(SwitchOutputs(), Strings{"Pump"}) << "nothing is bound on the input module";
    EXPECT_TRUE(Errors().empty());
    EXPECT_FALSE(Fatal());
}

TEST_F(ModuleElements, AnUnknownPartIsReportedAndBindsNothing)
{
    const std::size_t before = modules->Size();
    EXPECT_TRUE(RunModules("<Hub><Input Number=\"1\">"
                           "<ValveOutput Part=\"10-port\" Module=\"1\" Output=\"1\" Name=\"Lamp\"/></Input></Hub>"));
    EXPECT_EQ(modules->Size(), before);
    EXPECT_TRUE(SwitchOutputs().empty());
    EXPECT_EQ(FatalMessages(),
              (Strings{"XML Parsing - Unknown module description: 10-port (element ValveOutput, attribute Part, line 2)",
                       "SystemModuleList: Attempt to create another CoreTesterModule"
                       " (element ValveOutput, attribute Part, line 2)"}));
}

TEST_F(ModuleElements, AHubOutputFollowsTheItemOfItsParent)
{
    XML::LogicXML logic;
    // The HubOutput follows Or 2's item XML_OR2 and drives only hub output 3.
    EXPECT_TRUE(Run(logic, "<Logic><Or Number=\"2\"><HubOutput Output=\"3\" Name=\"Lamp\"/></Or></Logic>"));
    auto output = modules->GetHubModule()->GetOutputDatum(3);
    Local<bool>("XML_OR2")->Write(true);
    EXPECT_TRUE(output->Read());
    EXPECT_FALSE(modules->GetHubModule()->GetOutputDatum(2)->Read());
}

} // namespace
