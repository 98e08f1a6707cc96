/*
 * Tests the implements section parsers. Each Implement element becomes an Implement held by the
 * ImplementSupervisor in the shared services, with its active modules, active and inactive signals
 * and application features. Before each test the Implements fixture registers the behaviour inputs
 * and makes a DeviceManager and a supervisor, and it drops the supervisor afterwards.
 * ContainsWrites takes a snapshot of how often each feature flag item was written, and WrittenTrue
 * compares a later snapshot with it to list the flags a parse wrote. The feature test then makes
 * the implement active and inactive to check the flag and value items it drives.
 */
#include "app/DeviceManager.h"
#include "Control/supervision/Implement.h"
#include "Control/supervision/ImplementSupervisor.h"
#include "CoreData/Enumerations.h"
#include "CoreData/RegisteredDevices/RegisteredDeviceList.h"
#include "CoreData/TimerFactory.h"
#include "BuildBench.h"
#include "XML/Parsers/Implements/ActiveSignalXML.h"
#include "XML/Parsers/Implements/ApplicationXML.h"
#include "XML/Parsers/Implements/ImplementXML.h"
#include "XML/Parsers/Implements/ImplementsXML.h"
#include "XML/Parsers/Spreader/BehaviourInputs.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using coredata::test::BuildBench;
using XML::ImplementsXML;

// Part number of the 10-Port modules named in these documents, compared with module part numbers
// below.
constexpr unsigned int TenPort = 3306417;

class Implements : public BuildBench {
protected:
    Implements()
    {
        XML::RegisterBehaviourInputs();
        devices = std::make_shared<DeviceManager>(factory.Get<CoreData::RegisteredDeviceList>("Devices"),
                                                  CoreData::TimerFactory::Make(100, true));
        services.implements = std::make_shared<ImplementSupervisor>(devices);
    }
    // Releases the supervisor at teardown, so services does not keep it past the test.
    ~Implements() override { services.implements.reset(); }

    // The order test expects this order to be document order.
    std::vector<std::shared_ptr<Implement>> Built() { return services.implements->GetImplements(); }

    std::shared_ptr<DeviceManager> devices;
};

// The "XMLConfig_Contains..." items and how often each was written.
std::map<std::string, std::size_t> ContainsWrites(coredata::test::LocalTestFactory& factory)
{
    // Takes one write count for each name; the list covers every Contains flag the feature cases
    // can set.
    std::map<std::string, std::size_t> writes;
    for (const char* name :
         {"XMLConfig_ContainsGranular", "XMLConfig_ContainsAugerReverse", "XMLConfig_ContainsPrewet", "XMLConfig_ContainsDirect",
          "XMLConfig_ContainsDualBoom", "XMLConfig_ContainsTowPlowGranular", "XMLConfig_ContainsTowPlowPrewet",
          "XMLConfig_ContainsTowPlowDirect", "XMLConfig_ContainsTowPlowDualBoom", "XMLConfig_ContainsDustControl",
          "XMLConfig_ContainsHerbicide", "XMLConfig_ContainsDirectionalSpinner", "XMLConfig_ContainsSpinner",
          "XMLConfig_ContainsSpinner2", "XMLConfig_ContainsSpinner3", "XMLConfig_ContainsSpinner4",
          "XMLConfig_ContainsCrossAuger", "XMLConfig_ContainsDualCross"})
        writes[name] = factory.WriteCount(name);
    return writes;
}

// The names written between the two counts, each true.
std::vector<std::string> WrittenTrue(coredata::test::LocalTestFactory& factory, const std::map<std::string, std::size_t>& before)
{
    // Only names whose write count rose are listed, and in map order, which is sorted by name;
    // each listed item must also read true.
    std::vector<std::string> written;
    for (const auto& [name, count] : ContainsWrites(factory))
        if (count > before.at(name)) {
            written.push_back(name);
            EXPECT_TRUE(factory.Get<bool>(name)->Read()) << name;
        }
    return written;
}

TEST_F(Implements, FeaturesGiveTheirItemsAndContainsFlags)
{
    struct Case {
        const char* application;
        std::vector<std::string> contains;
        std::map<std::string, int> activeValues; // flag items as 0/1
    };
    // Parent text becomes a numeric code and must match exactly, so "cross" gives 0 while "Cross"
    // gives 6. Wrongly cased or flagless features write no Contains item, and the last two cases
    // add no items.
    const Case cases[] = {
        {"Feature=\"Spinner 1\" Parent=\"Cross\"", {"XMLConfig_ContainsSpinner"}, {{"XMLConfig_Spinner1Parent", 6}}},
        {"Feature=\"Spinner 1\" Parent=\"cross\"", {"XMLConfig_ContainsSpinner"}, {{"XMLConfig_Spinner1Parent", 0}}},
        {"Feature=\"Spinner 2\" Parent=\"Auger/Direct\"", {"XMLConfig_ContainsSpinner2"}, {{"XMLConfig_Spinner2Parent", 10}}},
        {"Feature=\"Cross 3\" Parent=\"Secondary Cross\"", {"XMLConfig_ContainsCrossAuger"}, {{"XMLConfig_CrossAuger3Parent", 9}}},
        {"Feature=\"Cross 4\"", {"XMLConfig_ContainsDualCross"}, {{"XMLConfig_CrossAuger4Parent", 0}}},
        {"Feature=\"Directional Spinner\" Parent=\"Auger 2\"", {"XMLConfig_ContainsDirectionalSpinner"},
         {{"XMLConfig_SpinnerType", 2}}},
        {"Feature=\"Granular\"", {"XMLConfig_ContainsGranular"}, {{"XMLConfig_GranularEnabled", 1}}},
        {"Feature=\"Tow Dual Boom\"", {"XMLConfig_ContainsTowPlowDualBoom"}, {{"XMLConfig_TP_DirectDualBoomEnabled", 1}}},
        {"Feature=\"Multilane\"", {}, {{"XMLConfig_DirectMultiLaneEnabled", 1}}},
        {"Feature=\"Demo Mode\"", {}, {{"DemoMode", 1}}},
        {"Feature=\"Auger\"", {}, {}},
        {"Feature=\"granular\"", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.application);
        // A new supervisor for each case, so Built() holds only this case's implement.
        services.implements = std::make_shared<ImplementSupervisor>(devices);
        // Counts are taken before the parse, so only this case's writes are compared.
        const auto before = ContainsWrites(factory);
        Read<ImplementsXML>(std::string("<Implements><Implement Name=\"Front\" Number=\"1\"><Application ") + c.application +
                            "/></Implement></Implements>");
        ASSERT_EQ(Built().size(), 1u);
        const auto& implement = *Built().front();
        auto expected = c.contains;
        // Sorted to match WrittenTrue, which lists names in map order.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(WrittenTrue(factory, before), expected);
        // Each expected item is either a flag item or a value item on the implement, so together
        // the two counts equal the map's size.
        EXPECT_EQ(implement.GetFlagItems().size() + implement.GetValueItems().size(), c.activeValues.size());
        // Activating writes the implement's items: flags read 1, and parent codes and SpinnerType
        // read their value, for example 6 for Parent="Cross".
        Built().front()->SetActive(true, devices);
        for (const auto& [name, value] : c.activeValues) {
            // Items with Parent in the name, and SpinnerType, are int items; the rest are bool
            // flags compared as 0 or 1.
            const bool flag = name.find("Parent") == std::string::npos && name != "XMLConfig_SpinnerType";
            EXPECT_EQ(flag ? static_cast<int>(factory.Get<bool>(name)->Read()) : factory.Get<int>(name)->Read(), value) << name;
        }
        // Deactivating must bring every item back to 0, the int codes included.
        Built().front()->SetActive(false, devices);
        for (const auto& [name, value] : c.activeValues) {
            const bool flag = name.find("Parent") == std::string::npos && name != "XMLConfig_SpinnerType";
            EXPECT_EQ(flag ? static_cast<int>(factory.Get<bool>(name)->Read()) : factory.Get<int>(name)->Read(), 0) << name;
        }
        EXPECT_TRUE(Errors().empty());
    }
}

TEST_F(Implements, ParentCodes)
{
    // Only the exact text counts: a trailing space, lower case or empty text gives 0.
    const std::map<std::string, int> codes{{"Auger 1", 1}, {"Auger 2", 2},         {"Auger", 3},
                                           {"Cross 1", 4}, {"Cross 2", 5},         {"Cross", 6},
                                           {"Cross 3", 7}, {"Cross 4", 8},         {"Secondary Cross", 9},
                                           {"Auger/Direct", 10}, {"", 0},          {"Auger ", 0},
                                           {"auger", 0}};
    for (const auto& [text, code] : codes)
        EXPECT_EQ(XML::ApplicationXML::ParentCode(text), code) << text;
}

TEST_F(Implements, SignalsModulesAndImplementsInDocumentOrder)
{
    bool result = false;
    auto section = Read<ImplementsXML>("<Implements>\n"
                                       "  <!-- front -->\n"
                                       "  <Other/>\n"
                                       "  <Implement Name=\"Front\" Number=\"2\">\n"
                                       "    <ActiveModule Part=\"10-Port\" Module=\"2\"/>\n"
                                       "    <ActiveSignal><ValveOutput Part=\"10-Port\" Module=\"1\" Output=\"9\" Name=\"Lamp\"/></ActiveSignal>\n"
                                       "    <InactiveSignal><HeaderBarInput Number=\"3\"/><Foo/></InactiveSignal>\n"
                                       "  </Implement>\n"
                                       "  <Implement Name=\"Tow\" Number=\"3\"/>\n"
                                       "  <Implement Name=\"Rear\" Number=\"4\"><Bar/><ActiveModule Part=\"10-Port\" Module=\"2\"/></Implement>\n"
                                       "</Implements>",
                                       &result);
    EXPECT_TRUE(result) << "the section's result is always true";
    ASSERT_EQ(Built().size(), 3u);
    EXPECT_EQ(Built()[0]->GetName(), "Front");
    EXPECT_EQ(Built()[1]->GetName(), "Tow");
    EXPECT_EQ(Built()[2]->GetName(), "Rear");
    // The comment and the unknown Other element bring no error; only unknown children inside
    // InactiveSignal and Implement are reported.
    EXPECT_EQ(Errors(), (std::vector<std::string>{"InactiveSignal unknown child tag: Foo  LINE: 7",
                                                  "Implement - Unknown child tag: Bar LINE: 10"}));

    // The active module exists once and belongs to both implements that name it.
    int tenPortTwo = 0;
    // Front and Rear both name 10-Port module 2, yet the module list must hold exactly one such
    // module.
    for (const auto& module : modules->Modules())
        tenPortTwo += module->GetPartNumber() == TenPort && module->GetModuleNumber() == 2;
    EXPECT_EQ(tenPortTwo, 1);
    ASSERT_EQ(Built()[0]->GetModules().size(), 1u);
    // Both implements hold the same module object that the bench's ValveModule lookup returns.
    EXPECT_EQ(Built()[0]->GetModules().front(), ValveModule(TenPort, 2));
    EXPECT_EQ(Built()[2]->GetModules().front(), ValveModule(TenPort, 2));
    EXPECT_TRUE(Built()[1]->GetModules().empty());

    // The active signal drives its valve on/off; the inactive one feeds header bar 3.
    EXPECT_EQ(ValidOutputs(OutputType_OnOff), std::vector<std::string>{"Lamp"});
    // The active signal's item is named from the implement's number, so implement 2 gives
    // Implement2_AS; true drives output 9 to 100 and false drives it to 0.
    EXPECT_EQ(PortAfter<bool>(TenPort, 1, 9, "Implement2_AS", true, true), 100);
    EXPECT_EQ(PortAfter<bool>(TenPort, 1, 9, "Implement2_AS", true, false), 0);
    ASSERT_EQ(section->GetImplements().size(), 3u);
}

TEST_F(Implements, TheActiveSignalOfAFloatNamesTheFloatsItem)
{
    auto document = Document("<ActiveSignal><ValveOutput Part=\"10-Port\" Module=\"1\" Output=\"3\" Name=\"Float Lamp\"/>"
                             "</ActiveSignal>");
    XML::ActiveSignalXML signal;
    EXPECT_TRUE(signal.Populate(document->Root()));
    // The prefix passed in becomes the item's stem with _AS appended, so a float's active signal
    // follows the float's own item.
    signal.BuildModules(modules.get(), "TZLR1_JS1_MAIN_BK_FLT", true);
    EXPECT_EQ(PortAfter<bool>(TenPort, 1, 3, "TZLR1_JS1_MAIN_BK_FLT_AS", true, true), 100);
}

TEST(ImplementFeatures, MissingItemsAreDeclaredWithoutOverwritingAny)
{
    coredata::test::LocalTestFactory bare; // no catalogue
    bare.Declare<bool>("XMLConfig_ContainsGranular", true);
    // Declares the missing feature items; the flag declared true beforehand keeps its value, and
    // the rest read false or 0.
    XML::ApplicationXML::DeclareFeatureItems();
    EXPECT_TRUE(bare.Get<bool>("XMLConfig_ContainsGranular")->Read()) << "a declaration never overwrites";
    EXPECT_FALSE(bare.Get<bool>("XMLConfig_ContainsDualCross")->Read());
    EXPECT_FALSE(bare.Get<bool>("DemoMode")->Read());
    EXPECT_EQ(bare.Get<int>("XMLConfig_CrossAuger4Parent")->Read(), 0);
    EXPECT_FALSE(bare.Get<bool>("XMLConfig_HerbicideMultiLaneEnabled")->Read());
}

TEST_F(Implements, WithoutASupervisorTheImplementIsDroppedWithAnError)
{
    // With no supervisor the implement is not built, and this is logged as an ordinary error
    // naming its number, not as a fatal one.
    services.implements.reset();
    Read<ImplementsXML>("<Implements><Implement Name=\"Front\" Number=\"1\"><Application Feature=\"Granular\"/></Implement>"
                        "</Implements>");
    EXPECT_EQ(Errors(), std::vector<std::string>{"ImplementSupervisor missing: implement 1 not built"});
    EXPECT_FALSE(Fatal());
}

TEST_F(Implements, UnreadableAttributesAreFatalReports)
{
    auto document = Document("<Implement Name=\"x\" Number=\"12a\"><ActiveModule Part=\"10-port\" Module=\"1\"/></Implement>");
    XML::ImplementXML implement;
    // Populate still returns true when attributes fail to convert. Each failure becomes a fatal
    // report naming its element, attribute and line, the number falls back to 0, and the
    // lower-case "10-port" is an unknown module.
    EXPECT_TRUE(implement.Populate(document->Root()));
    EXPECT_EQ(implement.GetNumber(), 0);
    EXPECT_EQ(FatalMessages(),
              (std::vector<std::string>{
                  "Conversion to unsigned char (byte) - Bad Lexical Cast (element Implement, attribute Number, line 1)",
                  "XML Parsing - Unknown module description: 10-port (element ActiveModule, attribute Part, line 1)"}));
}

} // namespace
