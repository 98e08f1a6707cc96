/*
 * Tests the parser for the catalogue of externally written items. The catalogue is a header line
 * followed by seven-column tab-separated rows, and each parsed row becomes an entry found by its
 * exact name. Malformed text must be rejected with messages that carry the file name and line
 * number, and one parameterised suite covers every such fault through a helper that captures the
 * message. Further tests declare status items, all items or named items into a test factory, and
 * check that a declared item keeps any existing value. The last test checks that equal values of
 * one type give equal canonical texts.
 */
#include "persistence/ExternalItemCatalogue.h"

#include "support/LocalTestFactory.h"

#include "CoreData/FileCommand.h"
#include "CoreData/RegisteredDevices/RegisteredDeviceList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <ostream>
#include <string>

namespace {

using CoreData::Persistence::ExternalItemCatalogue;
using coredata::test::LocalTestFactory;

const std::string Head = std::string(ExternalItemCatalogue::Header) + "\n";

// Returns the runtime_error message, or an empty string if parsing succeeds. "cat.tsv" is the name
// the messages are prefixed with. An empty result contains no expected fragment, so a text that
// parses cleanly fails its fault case.
std::string ParseFault(const std::string& text)
{
    try {
        ExternalItemCatalogue::Parse(text, "cat.tsv");
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(ExternalItemCatalogue, ReadsEveryColumn)
{
    // The columns are name, type, default, kind, commit delay, category and reader. A status row
    // has "-" for delay and category, and an empty default column is allowed for a string.
    const auto catalogue = ExternalItemCatalogue::Parse(Head +
                                                            "Alpha\tint32\t7\tsetting\t30\t2\tReaderA, ReaderB\n"
                                                            "Beta\tstring\t\tstatus\t-\t-\tReaderC\n",
                                                        "cat.tsv");
    ASSERT_EQ(catalogue.Items().size(), 2u);
    const auto* alpha = catalogue.Find("Alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->type, "int32");
    EXPECT_EQ(alpha->defaultText, "7");
    EXPECT_EQ(alpha->kind, ExternalItemCatalogue::Kind::Setting);
    EXPECT_EQ(alpha->commitDelay, 30);
    EXPECT_EQ(alpha->category, 2);
    EXPECT_EQ(alpha->reader, "ReaderA, ReaderB");
    EXPECT_EQ(alpha->line, 2);
    const auto* beta = catalogue.Find("Beta");
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(beta->kind, ExternalItemCatalogue::Kind::Status);
    EXPECT_EQ(beta->defaultText, "");
    EXPECT_EQ(catalogue.Find("Gamma"), nullptr);
    // Find matches whole names only, so the prefix "Alph" yields nullptr just like an absent name.
    EXPECT_EQ(catalogue.Find("Alph"), nullptr);
}

struct FaultCase {
    const char* name;
    std::string text;
    std::string fault; // expected within the message
};

// Makes gtest print the case name instead of the struct's raw bytes in failure output.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ExternalItemCatalogueFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ExternalItemCatalogueFaults, AreReportedWithTheirLine)
{
    // Streams the whole message, so a mismatch shows what the parser actually reported.
    EXPECT_NE(ParseFault(GetParam().text).find(GetParam().fault), std::string::npos) << ParseFault(GetParam().text);
}

// The lambda at the end turns each case name into the test name, so names must be unique and
// usable as gtest identifiers.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, ExternalItemCatalogueFaults,
    ::testing::Values(
        FaultCase{"Empty", "", "cat.tsv:1: the catalogue is empty"},
        FaultCase{"OtherHeader", "name\ttype\tdefault\n", "cat.tsv:1: the header line"},
        FaultCase{"TooFewFields", Head + "A\tbool\t0\tstatus\t-\t-\n", "cat.tsv:2: expected 7 tab-separated fields, found 6"},
        FaultCase{"SpacesForTabs", Head + "A bool 0 status - - R\n", "cat.tsv:2: expected 7"},
        FaultCase{"UnknownType", Head + "A\tinteger\t0\tstatus\t-\t-\tR\n", "cat.tsv:2: A: \"integer\" is not a type tag"},
        FaultCase{"DefaultNotOfType", Head + "A\tint32\tten\tstatus\t-\t-\tR\n", "cat.tsv:2: A: \"ten\" is not a int32 value"},
        FaultCase{"BoolAsWord", Head + "A\tbool\ttrue\tstatus\t-\t-\tR\n", "\"true\" is not a bool value"},
        FaultCase{"DeclareOnlyWithDefault", Head + "A\ttimestamp_us\t5\tsetting\t-1\t0\tR\n", "its default stays empty"},
        FaultCase{"BadName", Head + "A-B\tbool\t0\tstatus\t-\t-\tR\n", "\"A-B\" is not an item name"},
        FaultCase{"UnknownKind", Head + "A\tbool\t0\tsettings\t0\t0\tR\n", "the kind is setting or status"},
        FaultCase{"SettingWithoutDelay", Head + "A\tbool\t0\tsetting\t-\t0\tR\n", "commit delay of a setting"},
        FaultCase{"SettingDelayBelowNever", Head + "A\tbool\t0\tsetting\t-2\t0\tR\n", "commit delay of a setting"},
        FaultCase{"SettingCategoryOutOfRange", Head + "A\tbool\t0\tsetting\t0\t5\tR\n", "category of a setting is 0 to 4"},
        FaultCase{"StatusWithDelay", Head + "A\tbool\t0\tstatus\t0\t-\tR\n", "a status item has \"-\""},
        FaultCase{"NoReader", Head + "A\tbool\t0\tstatus\t-\t-\t\n", "the reader is missing"},
        FaultCase{"OutOfOrder", Head + "B\tbool\t0\tstatus\t-\t-\tR\nA\tbool\t0\tstatus\t-\t-\tR\n", "cat.tsv:3: A is out of order"},
        FaultCase{"LowerCaseSortsAfterUpperCase", Head + "b\tbool\t0\tstatus\t-\t-\tR\nC\tbool\t0\tstatus\t-\t-\tR\n",
                  "cat.tsv:3: C is out of order"},
        FaultCase{"Twice", Head + "A\tbool\t0\tstatus\t-\t-\tR\nA\tbool\t0\tstatus\t-\t-\tR\n", "cat.tsv:3: A is listed twice"},
        FaultCase{"EmptyLineInside", Head + "A\tbool\t0\tstatus\t-\t-\tR\n\nB\tbool\t0\tstatus\t-\t-\tR\n",
                  "cat.tsv:3: empty line"},
        FaultCase{"CarriageReturn", Head + "A\tbool\t0\tstatus\t-\t-\tR\r\n", "cat.tsv:2: carriage return"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(ExternalItemCatalogue, ListsEveryFaultNotOnlyTheFirst)
{
    const std::string fault =
        ParseFault(Head + "A\tinteger\t0\tstatus\t-\t-\tR\nB\tbool\t2\tstatus\t-\t-\tR\nC\tbool\t0\tstatus\t-\t-\tR\n");
    EXPECT_NE(fault.find("cat.tsv:2:"), std::string::npos) << fault;
    EXPECT_NE(fault.find("cat.tsv:3:"), std::string::npos) << fault;
    EXPECT_EQ(fault.find("cat.tsv:4:"), std::string::npos) << fault;
}

TEST(ExternalItemCatalogue, LoadNamesAMissingFile)
{
    // Load turns an unreadable path into a runtime_error rather than an empty catalogue.
    EXPECT_THROW(ExternalItemCatalogue::Load("/nonexistent/ExternalItems.tsv"), std::runtime_error);
}

// One row per type tag, sorted by name. Devices and Level are settings and the rest are status
// items, so the declaring tests can tell the kinds apart.
const std::string Mixed = Head +
                          "Count\tint32\t4\tstatus\t-\t-\tR\n"
                          "Devices\tregistered_devices\t\tsetting\t0\t0\tR\n"
                          "Label\tstring\tTruck 12\tstatus\t-\t-\tR\n"
                          "Level\tdouble\t2.5\tsetting\t0\t1\tR\n"
                          "Pulse\ttimestamp_us\t\tstatus\t-\t-\tR\n"
                          "Running\tbool\t1\tstatus\t-\t-\tR\n";

TEST(ExternalItemCatalogue, DeclaresStatusItemsOnlyAndKeepsWhatExists)
{
    LocalTestFactory factory;
    // 11 differs from the catalogue default 4, so reading 11 afterwards proves that declaring does
    // not overwrite.
    factory.Declare<int>("Count", 11); // written by its program before the start-up
    ExternalItemCatalogue::Parse(Mixed, "cat.tsv").DeclareStatusItems(factory);

    EXPECT_EQ(factory.Get<int>("Count")->Read(), 11);
    EXPECT_EQ(factory.Get<std::string>("Label")->Read(), "Truck 12");
    EXPECT_TRUE(factory.Get<bool>("Running")->Read());
    // A timestamp_us item is declared as Timestamped<unsigned short>, and with its empty default
    // it reads as value 0.
    EXPECT_EQ(factory.Get<CoreData::Timestamped<unsigned short>>("Pulse")->Read().value, 0);
    // Settings are skipped by DeclareStatusItems, so looking them up by name throws InvalidName.
    EXPECT_THROW(factory.Get<double>("Level"), CoreData::Factory::InvalidName) << "settings come from the store";
    EXPECT_THROW(factory.Get<CoreData::RegisteredDeviceList>("Devices"), CoreData::Factory::InvalidName);
    EXPECT_EQ(factory.WriteCount("Count"), 0u) << "declaring never writes";
}

TEST(ExternalItemCatalogue, DeclaresEveryItemWithItsType)
{
    LocalTestFactory factory;
    ExternalItemCatalogue::Parse(Mixed, "cat.tsv").DeclareAll(factory);
    EXPECT_EQ(factory.Get<int>("Count")->Read(), 4);
    EXPECT_DOUBLE_EQ(factory.Get<double>("Level")->Read(), 2.5);
    EXPECT_TRUE(factory.Get<CoreData::RegisteredDeviceList>("Devices")->Read().empty());
    // The lookup is typed: Level exists as a double, yet asking for it as int throws InvalidName.
    EXPECT_THROW(factory.Get<int>("Level"), CoreData::Factory::InvalidName);
}

TEST(ExternalItemCatalogue, DeclaresNamedItemsOnlyAndRefusesAnUnknownName)
{
    LocalTestFactory factory;
    factory.Declare<double>("Level", 7.0);
    const auto catalogue = ExternalItemCatalogue::Parse(Mixed, "cat.tsv");
    // Only the listed names are declared. Level was already present with 7.0 and must keep that
    // value rather than take the catalogue's 2.5.
    catalogue.Declare(factory, {"Level", "Running"});
    EXPECT_DOUBLE_EQ(factory.Get<double>("Level")->Read(), 7.0) << "an existing item keeps its value";
    EXPECT_TRUE(factory.Get<bool>("Running")->Read());
    EXPECT_THROW(factory.Get<int>("Count"), CoreData::Factory::InvalidName) << "only the named items";
    // A name absent from the catalogue throws invalid_argument instead of being ignored.
    EXPECT_THROW(catalogue.Declare(factory, {"Nowhere"}), std::invalid_argument);
}

TEST(ExternalItemCatalogue, CanonicalTextsOfOneValueAreEqual)
{
    // Texts are compared by value, not spelling: "7.5" and "7.50" give one canonical text, while
    // 7.25 gives another.
    EXPECT_EQ(ExternalItemCatalogue::CanonicalText("double", "7.5"), ExternalItemCatalogue::CanonicalText("double", "7.50"));
    EXPECT_NE(ExternalItemCatalogue::CanonicalText("double", "7.5"), ExternalItemCatalogue::CanonicalText("double", "7.25"));
    // The store's container texts end in a line break; the catalogue's cannot.
    const std::string densities = "22 serialization::archive 18 0 0 2 0 0 0 4 Salt 1.19999999999999996e+00 4 Sand 1.6e+00";
    // For container types a trailing line break does not change the canonical text, so store texts
    // and catalogue texts compare equal.
    EXPECT_EQ(ExternalItemCatalogue::CanonicalText("material_map", densities),
              ExternalItemCatalogue::CanonicalText("material_map", densities + "\n"));
    const std::string noDevices = ExternalItemCatalogue::CanonicalText("registered_devices", "");
    EXPECT_EQ(ExternalItemCatalogue::CanonicalText("registered_devices", noDevices + "\n"), noDevices);
    // Every timestamp_us text canonicalises to empty, consistent with its default having to stay
    // empty.
    EXPECT_EQ(ExternalItemCatalogue::CanonicalText("timestamp_us", "anything"), "");
    // A text that is not a value of its type throws, and an unknown type tag throws runtime_error.
    EXPECT_THROW(ExternalItemCatalogue::CanonicalText("int32", "x"), std::exception);
    EXPECT_THROW(ExternalItemCatalogue::CanonicalText("integer", "1"), std::runtime_error);
}

} // namespace
