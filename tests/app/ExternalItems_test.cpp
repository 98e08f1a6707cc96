/*
 * Checks app/ExternalItems.tsv against the programs. It loads without faults and matches the
 * compiled-in catalogue, and a scan of the sources finds every item got by name declared or
 * catalogued. Fixture cases pin the scan's messages. The demo store must hold every catalogue
 * setting, and the store comparison must report each kind of difference. The last test shows the
 * test factory seeding the catalogue without writing any item.
 */
#include "app/ExternalItems.h"

#include "support/CatalogueStore.h"
#include "support/LocalTestFactory.h"
#include "support/SourceItemScan.h"
#include "support/TempDir.h"

#include "CoreData/RegisteredDevices/RegisteredDeviceList.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using CoreData::Persistence::ExternalItemCatalogue;
using namespace coredata::test;

// Set by the build, so the tests read the source tree itself.
const std::string SourceDir = COREDATA_SOURCE_DIR;
const std::string CataloguePath = SourceDir + "/app/ExternalItems.tsv";

// The folders of the programs' own code.
const std::vector<std::string> ProductFolders = {"kit", "libcoredata", "server", "persistence", "CAN", "app",
                                                 "modules", "behaviours", "JoystickServices", "XML", "Control", "tools"};

// Ends every line with a newline, so an empty list gives "", which is what the demo-store check
// compares against.
std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

// --- The catalogue file ------------------------------------------------------

TEST(ExternalItems, TheCatalogueFileReadsAndIsTheOneCompiledIn)
{
    // Sizes are compared first so that the loop below stays within both lists.
    const auto file = ExternalItemCatalogue::Load(CataloguePath); // throws with every fault it has
    const auto& built = ExternalItems::Catalogue();
    ASSERT_EQ(built.Items().size(), file.Items().size()) << "rebuild: the program holds another catalogue";
    for (std::size_t i = 0; i < file.Items().size(); ++i) {
        EXPECT_EQ(built.Items()[i].name, file.Items()[i].name);
        EXPECT_EQ(built.Items()[i].type, file.Items()[i].type);
        EXPECT_EQ(built.Items()[i].defaultText, file.Items()[i].defaultText);
    }
}

// --- The scan of the sources -------------------------------------------------
//
// The scan recognises these gets, with a literal name (or a constant of the same
// file set to one) as the whole first argument:
//   ->Get<T>(name), .Get<T>(name), Get<Word>Datum(name), WriteCachedDatum<T>::Get(name)
// and counts as declared: ->Declare<T>(name, ...), Declare<Word>Datum(name, ...),
// WriteCachedDatum<T>::Declare(name, ...) and any call of a Declare... function.
// Names built at run time, passed in parameters or got through other helpers are
// left to the start on a catalogue-only store (ExternalItemsStart_test.cpp).

TEST(ExternalItems, EveryItemTheProgramsGetByNameIsDeclaredOrCatalogued)
{
    SourceItemScan scan;
    scan.AddTree(SourceDir, ProductFolders);
    // A floor on the number of gets found, so a scan that matches nothing cannot pass.
    ASSERT_GT(scan.Gets().size(), 20u) << "the scan no longer finds the programs' gets";
    const auto faults = scan.Check(ExternalItemCatalogue::Load(CataloguePath));
    EXPECT_TRUE(faults.empty()) << "add the item to app/ExternalItems.tsv (and a setting to persistence/demo-store.sql), "
                                   "or declare it:\n"
                                << Lines(faults);
}

// Tab-separated columns: name, type, default and kind, then for a setting its commit delay and
// category ('-' for a status item), then a last column. Display_Firmware is a status item and
// Stored_Level an int32 setting with default 3.
const std::string ProbeCatalogue = std::string(ExternalItemCatalogue::Header) + "\n" +
                                   "Display_Firmware\tstring\t\tstatus\t-\t-\tProbe\n"
                                   "Stored_Level\tint32\t3\tsetting\t0\t0\tProbe\n";

struct ScanCase {
    const char* name;
    std::string source;
    std::vector<std::string> faults;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ExternalItemsScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ExternalItemsScan, FindsTheFaultsOfAFixtureWithFileAndLine)
{
    TempDir root;
    // The source is written as Probe.cpp, so each fault starts with "Probe.cpp:<line>".
    WriteFile(root.File("Probe.cpp"), GetParam().source);
    SourceItemScan scan;
    scan.AddTree(root.Path(), {"."});
    EXPECT_EQ(scan.Check(ExternalItemCatalogue::Parse(ProbeCatalogue, "probe.tsv")), GetParam().faults);
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, ExternalItemsScan,
    ::testing::Values(
        ScanCase{"GetOfAnUnknownName",
                 "void Probe()\n"
                 "{\n"
                 "    auto a = CoreData::Factory::latest()->Get<bool>(\"Probe_Missing\");\n"
                 "}\n",
                 {"Probe.cpp:3: Probe_Missing is got as bool but neither declared by the programs nor in the item catalogue"}},
        ScanCase{"EveryGetForm",
                 "auto a = factory->GetInt32Datum(\"Probe_A\");\n"
                 "auto b = CoreData::WriteCachedDatum<double>::Get(\n"
                 "    \"Probe_B\");\n"
                 "auto c = factory.Get<CoreData::Timestamped<unsigned short>>(\"Probe_C\");\n",
                 {"Probe.cpp:1: Probe_A is got as int32 but neither declared by the programs nor in the item catalogue",
                  "Probe.cpp:3: Probe_B is got as double but neither declared by the programs nor in the item catalogue",
                  "Probe.cpp:4: Probe_C is got as timestamp_us but neither declared by the programs nor in the item "
                  "catalogue"}},
        ScanCase{"DeclaredOrCataloguedNamesPass",
                 "const char* const LevelItem = \"Stored_Level\";\n"
                 "void Probe()\n"
                 "{\n"
                 "    factory->Declare<std::string>(\"Probe_Own\", \"\");\n"
                 "    DeclareVoltage(\"Probe_Volts\");\n"
                 "    CoreData::WriteCachedDatum<bool>::Declare(\"Probe_Flag\", false);\n"
                 "    factory->Get<std::string>(\"Probe_Own\");\n"
                 "    factory->Get<double>(\"Probe_Volts\");\n"
                 "    factory->Get<bool>(\"Probe_Flag\");\n"
                 "    factory->Get<int>(LevelItem);\n"
                 "    factory->Get<std::string>(\"Display_Firmware\");\n"
                 "}\n",
                 {}},
        ScanCase{"OtherTypeThanTheCatalogueOrTheDeclare",
                 "factory->Get<bool>(\"Stored_Level\");\n"
                 "factory->Declare<int>(\"Probe_Own\", 0);\n"
                 "factory->Get<double>(\"Probe_Own\");\n"
                 "factory->Declare<bool>(\"Stored_Level\", false);\n",
                 {"Probe.cpp:1: Stored_Level is got as bool but the item catalogue has it as int32",
                  "Probe.cpp:3: Probe_Own is got as double but declared as int32 at Probe.cpp:2",
                  "Probe.cpp:4: Stored_Level is declared as bool but the item catalogue has it as int32"}},
        ScanCase{"OneNameGotWithTwoTypes",
                 "factory->Get<bool>(\"Probe_Twice\");\n"
                 "factory->Get<int>(\"Probe_Twice\");\n",
                 {"Probe.cpp:1: Probe_Twice is got as bool but neither declared by the programs nor in the item catalogue",
                  "Probe.cpp:2: Probe_Twice is got as int32 but neither declared by the programs nor in the item catalogue",
                  "Probe.cpp:2: Probe_Twice is got as int32 here and as bool at Probe.cpp:1"}},
        ScanCase{"StatusItemDeclaredByTheProgram",
                 "factory->Declare<std::string>(\"Display_Firmware\", \"1.0\");\n",
                 {"Probe.cpp:1: Display_Firmware is a status item of the item catalogue, but the programs declare it: "
                  "the start-up declares it first with the catalogue's default"}},
        ScanCase{"UnknownValueType",
                 "factory->Get<Widget>(\"Stored_Level\");\n",
                 {"Probe.cpp:1: Stored_Level is used as Widget, a value type this scan does not know"}},
        ScanCase{"CommentsBuiltNamesAndParametersAreNotSeen",
                 "// factory->Get<bool>(\"Probe_InALineComment\");\n"
                 "/* factory->Get<bool>(\"Probe_InABlockComment\");\n"
                 "   */ const char* text = \"// not a comment\"; factory->Get<bool>(\"Probe_AfterAString\");\n"
                 "factory->Get<bool>(\"Probe_\" + std::to_string(n));\n"
                 "factory->Get<bool>(name);\n",
                 {"Probe.cpp:3: Probe_AfterAString is got as bool but neither declared by the programs nor in the item "
                  "catalogue"}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// --- The demo store -----------------------------------------------------------

TEST(ExternalItems, TheDemoStoreHoldsEverySettingOfTheCatalogue)
{
    const auto rows = CatalogueStore::RowsOfScript(ReadFile(SourceDir + "/persistence/demo-store.sql"));
    // Each difference is one line, so an empty result means every catalogue setting has a matching
    // row.
    EXPECT_EQ(Lines(CatalogueStore::Compare(ExternalItemCatalogue::Load(CataloguePath), rows)), "");
}

TEST(ExternalItems, AStoreUnlikeTheCatalogueIsReported)
{
    const auto catalogue = ExternalItemCatalogue::Parse(std::string(ExternalItemCatalogue::Header) + "\n" +
                                                            "Alpha\tdouble\t7.5\tsetting\t30\t1\tR\n"
                                                            "Beta\tbool\t0\tsetting\t-1\t0\tR\n"
                                                            "Gamma\tint32\t0\tstatus\t-\t-\tR\n",
                                                        "cat.tsv");
    // A store scripted from the catalogue and read back has to match it exactly.
    const CatalogueStore::Rows matching = CatalogueStore::RowsOfScript(CatalogueStore::Script(catalogue));
    EXPECT_TRUE(CatalogueStore::Compare(catalogue, matching).empty());

    auto rows = matching;
    // Values are compared as values, so "7.50" matches the default 7.5.
    rows["Alpha"].value = "7.50"; // the same value
    EXPECT_TRUE(CatalogueStore::Compare(catalogue, rows).empty());

    struct Change {
        const char* what;
        void (*apply)(CatalogueStore::Rows&);
        std::string difference;
    };
    // Each change alone must yield exactly one difference. Each change starts from a fresh copy of
    // the matching rows.
    const Change changes[] = {
        {"missing row", [](CatalogueStore::Rows& r) { r.erase("Beta"); }, "line 3: Beta is a setting without a row in the store"},
        {"other type", [](CatalogueStore::Rows& r) { r["Beta"].type = "int32"; }, "line 3: Beta is stored as int32, not as bool"},
        {"other value", [](CatalogueStore::Rows& r) { r["Alpha"].value = "8"; },
         "line 2: Alpha is stored with the value \"8\", not with the default \"7.5\""},
        {"other delay", [](CatalogueStore::Rows& r) { r["Alpha"].commitDelay = 0; },
         "line 2: Alpha is stored with the commit delay 0, not 30"},
        {"other category", [](CatalogueStore::Rows& r) { r["Alpha"].category = 4; }, "line 2: Alpha is stored in category 4, not 1"},
        {"status stored", [](CatalogueStore::Rows& r) { r["Gamma"] = {"0", "int32", 0, 0}; },
         "line 4: Gamma is a status item, yet the store has a row of it"},
    };
    for (const auto& change : changes) {
        auto changed = matching;
        change.apply(changed);
        EXPECT_EQ(CatalogueStore::Compare(catalogue, changed), std::vector<std::string>{change.difference}) << change.what;
    }
}

// --- The test factory ---------------------------------------------------------

TEST(ExternalItems, TheTestFactorySeedsTheCatalogueInOneCall)
{
    LocalTestFactory factory;
    // Seeding declares every catalogue item with its default: BacklightLevel 3, an empty firmware
    // string and an empty device list. It writes none of them, so each write count stays 0.
    factory.SeedExternalItems();
    EXPECT_EQ(factory.Get<int>("BacklightLevel")->Read(), 3);
    EXPECT_EQ(factory.Get<std::string>("Version_DisplayFirmwareStr")->Read(), "");
    EXPECT_TRUE(factory.Get<CoreData::RegisteredDeviceList>("Devices")->Read().empty());
    for (const auto& item : ExternalItems::Catalogue().Items())
        EXPECT_EQ(factory.WriteCount(item.name), 0u) << item.name;
}

} // namespace
