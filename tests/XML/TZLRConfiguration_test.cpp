/*
 * Checks that the configuration reader builds the sample truck's TZLR joystick controller and
 * wires it to modules, behaviours and valve outputs. The fixture resets the local item factory,
 * seeds and declares items, and gives each test fresh float and auto-recall registries and empty
 * module and behaviour lists. Parse copies a sample into a temporary file, builds a ConfigParser
 * on the shared ParseContext and fills those lists. Tests then read the results through the
 * joystick module, a visitor over the behaviours, the TZLR parser found among the reader's
 * containers, and valve ports driven by writing command items.
 */
#include "XML/ConfigParser.h"
#include "XML/ParseContext.h"
#include "XML/Parsers/Modules/Joystick/AltFunctionXML.h"
#include "XML/Parsers/Modules/Joystick/JoystickMovementXML.h"
#include "XML/Parsers/Modules/Joystick/JoystickXML.h"
#include "XML/Parsers/Modules/Joystick/MainFunctionXML.h"
#include "XML/Parsers/Modules/Joystick/MovementActiveXML.h"
#include "XML/Parsers/Modules/Joystick/PushbuttonXML.h"
#include "XML/Parsers/Modules/ModulesXML.h"
#include "XML/Parsers/Modules/TZLR_XML.h"
#include "XML/Parsers/ValveOutputXML.h"
#include "XmlTestBench.h"
#include "support/VirtualClock.h"
#include "app/ModuleItems.h"
#include "behaviours/AutoRecall.h"
#include "behaviours/BehaviorVisitor.h"
#include "behaviours/Float.h"
#include "behaviours/RunList.h"
#include "behaviours/TimedBehaviorUpdater.h"
#include "behaviours/SystemBehaviorList.h"
#include "behaviours/joysticks/Combo.h"
#include "behaviours/joysticks/JoystickBase.h"
#include "behaviours/joysticks/JoystickFunctionInterface.h"
#include "CoreData/LocalFactory.h"
#include "modules/JoystickModule.h"
#include "modules/OutputModule.h"
#include "modules/SystemModuleList.h"
#include "support/TempDir.h"

#include <algorithm>
#include <array>
#include <map>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using coredata::test::TempDir;
using coredata::test::XmlTestBench;
using Texts = std::vector<std::string>;

// Copies the stream buffer up to end of file, so the text reaches the reader byte for byte,
// newlines included.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The joysticks of the behaviour list, in list order.
struct JoystickCollector : BehaviorVisitor {
    // Keeps raw pointers, which stay valid only while the behaviour list still holds the
    // joysticks.
    void VisitJoystick(JoystickBase& joystick) override { joysticks.push_back(&joystick); }
    std::vector<JoystickBase*> joysticks;
};

// The whole reader over the sample truck's "TZLR" element without floats, auto-recalls
// and switches.
class TZLRConfiguration : public XmlTestBench {
protected:
    TZLRConfiguration()
    {
        // Resetting before seeding keeps items written by an earlier test out of this one.
        CoreData::LocalFactory::ResetAll();
        factory.SeedExternalItems();
        DeclareModuleItems();
        services.autoRecalls = std::make_shared<TimedBehaviorUpdater<AutoRecall>>();
        services.floats = std::make_shared<TimedBehaviorUpdater<Float>>();
        modules = std::make_shared<SystemModuleList>();
        behaviours = std::make_shared<SystemBehaviorList>();
    }

    void Parse(const std::string& file)
    {
        // Whatever the sample is called, the reader always gets it under this one file name in the
        // temporary directory.
        const std::string configFile = dir.File("8350_Config.xml");
        coredata::test::WriteFile(configFile, ReadFile(file));
        parser = std::make_unique<XML::ConfigParser>(services);
        // The size of an empty SystemBehaviorList is the number of built-in behaviours, so tests
        // can count the parsed behaviours as builtIns plus N.
        builtIns = SystemBehaviorList().Size();
        parsed = parser->ParseFile(configFile, modules, behaviours);
    }

    const XML::TZLR_XML& TZLR() const
    {
        // Searches every module kind of every ModulesXML container and returns the first TZLR
        // parser; call it only after Parse, since it reads the parser and throws when none is
        // found.
        for (const auto& container : parser->GetContainers())
            if (auto section = std::dynamic_pointer_cast<XML::ModulesXML>(container))
                for (std::size_t kind = 0; kind < XML::ModulesXML::KindCount; ++kind)
                    for (const auto& module : section->GetModules(kind))
                        if (auto tzlr = std::dynamic_pointer_cast<XML::TZLR_XML>(module))
                            return *tzlr;
        throw std::runtime_error("no TZLR parser");
    }

    // Takes module number 1 of the part; the dynamic_cast throws std::bad_cast if that module is
    // not an OutputModule.
    OutputModule& Valves(unsigned part)
    {
        for (const auto& module : modules->Modules())
            if (module->GetPartNumber() == part && module->GetModuleNumber() == 1)
                return dynamic_cast<OutputModule&>(*module);
        throw std::runtime_error("no valve module");
    }

    // The port's value with the command item off and on.
    template <typename T>
    std::pair<int, int> Port(unsigned part, int port, const std::string& item, T on)
    {
        auto handle = Valves(part).GetOutputDatum(port);
        auto command = CoreData::LocalFactory::GetDatum<T>(item, false);
        // Writing the default value first (0 or false) makes the off reading independent of
        // earlier writes; the last write resets the item so later checks start from off.
        command->Write(T{});
        const int off = handle->Read();
        command->Write(on);
        const int value = handle->Read();
        command->Write(T{});
        return {off, value};
    }

    ~TZLRConfiguration() override
    {
        // The parser goes first, then the behaviour list, then the context is replaced by an empty
        // one, so the registries it shared are released at the end of each test.
        parser.reset();
        behaviours.reset();
        services = XML::ParseContext();
    }

    TempDir dir;
    coredata::test::VirtualClock clock;
    // The registries of the adjustable times, handed to the reader (no implement
    // supervisor).
    XML::ParseContext services;
    std::shared_ptr<SystemModuleList> modules;
    std::shared_ptr<SystemBehaviorList> behaviours;
    std::unique_ptr<XML::ConfigParser> parser;
    std::size_t builtIns = 0;
    bool parsed = false;
};

// The part numbers of the two valve module kinds, as the module list reports them, used to pick
// ports through Valves.
constexpr unsigned TenPortPart = 3306417;
constexpr unsigned TwentyPortPart = 57203;

TEST_F(TZLRConfiguration, TheSampleJoysticksReachTheModuleTheBehavioursAndTheValves)
{
    Parse(XML_TEST_DATA_DIR "/tzlr-sample.xml");
    EXPECT_TRUE(parsed);
    // The sample has no switches, so this is the one expected error line, and it is not fatal.
    EXPECT_EQ(Errors(), Texts{"Switch List empty  LINE: 4"});
    EXPECT_FALSE(Fatal());

    JoystickModule* module = nullptr;
    for (const auto& candidate : modules->GetJoystickModules())
        if (candidate->GetPartNumber() == JoystickModule::TZLRPartNumber && candidate->GetModuleNumber() == 1)
            module = candidate.get();
    ASSERT_TRUE(module);
    EXPECT_EQ(module->GetName(), "Cab joystick");
    // Masks are compared as the sample file sets them for the cab joystick.
    EXPECT_EQ(module->GetPrimaryAxisMask(), 0x03);
    EXPECT_EQ(module->GetSecondaryAxisMask(), 0x01);
    EXPECT_EQ(module->GetInterlockMask(), 0x01);

    // The joysticks follow the built-in behaviours, in build order, with their functions.
    EXPECT_EQ(behaviours->Size(), builtIns + 2);
    JoystickCollector collector;
    behaviours->Accept(collector);
    ASSERT_EQ(collector.joysticks.size(), 2u);
    JoystickBase& first = *collector.joysticks[0];
    JoystickBase& second = *collector.joysticks[1];
    // Arguments are the controller name, module number and joystick number, so the two joysticks
    // sit in list order 1 then 2.
    EXPECT_TRUE(first.Matches("TZLR", 1, 1));
    EXPECT_TRUE(second.Matches("TZLR", 1, 2));
    EXPECT_EQ(first.GetFunction(0)->GetName(), "Plow");
    EXPECT_EQ(first.GetFunction(1)->GetName(), "Wing");
    EXPECT_EQ(second.GetFunction(0)->GetName(), "Tailgate");
    auto combo = std::dynamic_pointer_cast<Combo>(first.GetCombo(1));
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->GetName(), "Plow and wing");
    ASSERT_EQ(combo->Members().size(), 2u);
    // The combo holds the joystick's own function objects, compared by pointer, not copies with
    // equal names.
    EXPECT_EQ(combo->Members().front(), first.GetFunction(0));
    EXPECT_EQ(combo->Members().back(), first.GetFunction(1));

    // Every movement's valve outputs follow the function's value item with usage 10.
    struct Valve {
        unsigned part;
        int port;
        const char* item;
    };
    // Eight movements across both joysticks, main and alternate, matching the eight usages checked
    // below.
    const Valve movements[] = {
        {TenPortPart, 1, "TZLR1_JS1_MAIN_FW"},     {TenPortPart, 2, "TZLR1_JS1_MAIN_BK"},     {TenPortPart, 4, "TZLR1_JS1_MAIN_LF"},
        {TenPortPart, 5, "TZLR1_JS1_MAIN_RT"},     {TwentyPortPart, 1, "TZLR1_JS1_ALT1_FW"}, {TwentyPortPart, 2, "TZLR1_JS1_ALT1_BK"},
        {TenPortPart, 6, "TZLR1_JS2_MAIN_FW"},     {TenPortPart, 7, "TZLR1_JS2_MAIN_BK"},
    };
    for (const Valve& valve : movements) {
        SCOPED_TRACE(valve.item);
        // A proportional output, so only off being exactly 0 and on being above 0 are checked, not
        // the level itself.
        const auto [off, on] = Port<int>(valve.part, valve.port, valve.item, 100);
        EXPECT_EQ(off, 0);
        EXPECT_GT(on, 0);
    }
    std::vector<int> usages;
    for (const auto& joystick : TZLR().GetJoysticks()) {
        for (const auto& [orientation, movement] : joystick->GetMainFunction()->GetMovements())
            for (const auto& valve : movement->GetValveOutputs())
                usages.push_back(valve->GetUsage());
        for (const auto& alternate : joystick->GetAltFunctions())
            for (const auto& [orientation, movement] : alternate->GetMovements())
                for (const auto& valve : movement->GetValveOutputs())
                    usages.push_back(valve->GetUsage());
    }
    // Usages are gathered per joystick, main function first and then each alternate, giving eight
    // entries that are all 10.
    EXPECT_EQ(usages, std::vector<int>(8, 10));

    // "MovementActive" switches its port with the moving item (usage 11), the State
    // button's port follows the button (usage 17).
    const auto& joysticks = TZLR().GetJoysticks();
    EXPECT_EQ(joysticks.front()->GetMainFunction()->GetMovementActive()->GetConsumers().Valves().front()->GetUsage(), 11);
    EXPECT_EQ(joysticks.back()->GetPushbutton()->GetConsumers().Valves().front()->GetUsage(), 17);
    // Boolean command items drive their ports fully: 0 when false, 100 when true.
    EXPECT_EQ(Port<bool>(TenPortPart, 10, "TZLR1_JS1_MAIN_Moving", true), std::make_pair(0, 100));
    EXPECT_EQ(Port<bool>(TenPortPart, 8, "TZLR1_JS2_PB", true), std::make_pair(0, 100));

    // The button enables the combo of joystick 1.
    auto button = CoreData::LocalFactory::GetDatum<bool>("TZLR1_JS2_PB", false);
    // The button is written back to false, which both checks the combo turns off again and leaves
    // the item off.
    button->Write(true);
    EXPECT_TRUE(combo->IsEnabled());
    button->Write(false);
    EXPECT_FALSE(combo->IsEnabled());
}

TEST_F(TZLRConfiguration, TheWholeSampleModulesSectionIsRead)
{
    // The stale list written before the run must not survive: after parsing, the item holds only
    // the file's three switches.
    factory.Get<std::string>("MomentarySwitches")->Write("from an earlier start");
    RunList::StartNewRun();
    Parse(XML_TEST_DATA_DIR "/../../XML/samples/modules.xml");
    EXPECT_TRUE(parsed);
    EXPECT_FALSE(Fatal());
    EXPECT_TRUE(Criticals().empty());
    for (const auto& line : Errors())
        EXPECT_EQ(line.find("nknown"), std::string::npos) << line;
    std::map<unsigned, std::array<int, 3>> masks;
    for (const auto& module : modules->GetJoystickModules())
        masks[module->GetPartNumber()] = {module->GetPrimaryAxisMask(), module->GetSecondaryAxisMask(),
                                          module->GetInterlockMask()};
    EXPECT_EQ(masks[JoystickModule::TZLRPartNumber], (std::array<int, 3>{0x03, 0x01, 0x01}));
    EXPECT_EQ(masks[JoystickModule::VarkstellPartNumber], (std::array<int, 3>{1, 1, 1}));
    EXPECT_EQ(factory.Get<std::string>("MomentarySwitches")->Read(),
              "Varkstell1_SW1-Horn,TZLR1_SW1_FW-Raise,TZLR1_SW1_BK-Lower");
    // Float and auto-recall behaviours are registered under their names in the registries handed
    // to the reader.
    for (const char* name : {"PlowFloat", "WingFloat", "WingPowerFloat", "GateFloat", "FrontFloat", "FrontPowerFloat"})
        EXPECT_TRUE(services.floats->Contains(name)) << name;
    for (const char* name : {"PlowRaiseRecall", "GateRaiseRecall"})
        EXPECT_TRUE(services.autoRecalls->Contains(name)) << name;
    JoystickCollector collector;
    behaviours->Accept(collector);
    EXPECT_TRUE(std::any_of(collector.joysticks.begin(), collector.joysticks.end(),
                            [](JoystickBase* joystick) { return joystick->Matches("Oxvel", 1, 1); }));
    EXPECT_TRUE(std::any_of(collector.joysticks.begin(), collector.joysticks.end(),
                            [](JoystickBase* joystick) { return joystick->Matches("Varkstell", 1, 1); }));
}

TEST_F(TZLRConfiguration, TheSampleTruckFileReadsItsJoystickModulesWithoutFaults)
{
    // Only fatal lines naming J1939 statuses are tolerated; any other fatal line fails the test.
    Parse(XML_TEST_DATA_DIR "/../../XML/samples/system.xml");
    // The truck section's J1939 statuses are declared by the CAN start-up, which this
    // reader runs without.
    for (const auto& line : FatalMessages())
        EXPECT_NE(line.find("J1939_"), std::string::npos) << line;
    // Elements of the joystick modules are all known (input usages of other sections
    // are not read yet).
    for (const auto& line : Errors())
        for (const char* parent : {"Float", "Switch", "Joystick", "MainFunction", "AltFunction", "Pushbutton", "TZLR",
                                   "PowerOutput", "DualOutputs", "AdjustablePowerOutput"})
            EXPECT_NE(line.rfind(std::string(parent) + " unknown", 0) == 0 ||
                          line.rfind(std::string(parent) + " Unknown", 0) == 0,
                      true)
                << line;
    // In this file the float names contain spaces, unlike those in modules.xml.
    for (const char* name : {"Plow Float", "Wing Float", "Wing Power Float"})
        EXPECT_TRUE(services.floats->Contains(name)) << name;
    EXPECT_TRUE(services.autoRecalls->Contains("Plow Raise"));
}

} // namespace
