/*
 * Tests the J1939 truck parser on a SectionBench. Each test runs XML through the parser, sometimes
 * after a logic parser, then writes data-store items such as J1939_ReverseActive and reads the
 * hub, valve or gear items that should follow them. Record and events capture the bindings made by
 * a named child tag. Errors returns the logged faults with their lines, so the tests check both
 * what is built and what is reported.
 */
#include "SectionBench.h"
#include "XML/Parsers/J1939XML.h"
#include "XML/Parsers/Logic/LogicXML.h"
#include "modules/TenPortValveModule.h"

#include <string>
#include <vector>

namespace {

using namespace coredata::test;
using Strings = std::vector<std::string>;

class Truck : public SectionBench {
protected:
    // Reads J1939_GearEnabled, which a status of a known type is expected to set true.
    bool GearEnabled() { return factory.Get<bool>("J1939_GearEnabled")->Read(); }

    XML::J1939XML truck;
};

TEST_F(Truck, AStatusFeedsTheGateItsLogicInputNames)
{
    XML::LogicXML logic;
    // The logic parser runs first, so And gate 1 exists when the status's AndInput names
    // J1939_ReverseActive as its input.
    EXPECT_TRUE(Run({{&logic, "<Logic><And Number=\"1\"><HubOutput Output=\"1\"/></And></Logic>"},
                     {&truck, "<Truck><J1939Status Type=\"J1939Reverse\"><AndInput Number=\"1\"/></J1939Status></Truck>"}}));
    EXPECT_TRUE(GearEnabled());
    auto output = modules->GetHubModule()->GetOutputDatum(1);
    factory.Get<bool>("J1939_ReverseActive")->Write(true);
    EXPECT_TRUE(output->Read()) << "the gate reads the data-store item";
    factory.Get<bool>("J1939_ReverseActive")->Write(false);
    EXPECT_FALSE(output->Read());
}

TEST_F(Truck, AValveOutputOfAStatusSwitchesItsPort)
{
    EXPECT_TRUE(Run(truck, "<Truck><J1939Status Type=\"J1939Reverse\">"
                           "<ValveOutput Part=\"10-Port\" Module=\"1\" Output=\"3\" Name=\"Reverse Lamp\"/>"
                           "</J1939Status></Truck>"));
    EXPECT_EQ(SwitchOutputs(), Strings{"Reverse Lamp"});
    // The valve module made for the status is the last in the module list, and its port 3 reads
    // 100 while the reverse item is true.
    auto port = std::static_pointer_cast<OutputModule>(modules->Modules().back())->GetOutputDatum(3);
    factory.Get<bool>("J1939_ReverseActive")->Write(true);
    EXPECT_EQ(port->Read(), 100);
}

TEST_F(Truck, OfTwoUsageChildrenTheLaterIsUsed)
{
    Record("AndInput");
    Record("OrInput");
    // Only OrInput's events are expected: the later usage child replaces the earlier one, and its
    // item is bound first in the module pass, then in the link pass.
    EXPECT_TRUE(Run(truck, "<Truck><J1939Status Type=\"J1939Reverse\"><AndInput/><OrInput/></J1939Status></Truck>"));
    EXPECT_EQ(events, (Strings{"OrInput modules J1939_ReverseActive store", "OrInput link J1939_ReverseActive store"}));
}

TEST_F(Truck, FaultsAreLoggedWithTheirLinesAndTheRestBuilt)
{
    Record("AndInput");
    EXPECT_FALSE(Run(truck, "<Truck>\n<J1939Status>\n<AndInput/></J1939Status>\n"
                            "<J1939Status Type=\"J1939Forward\"><AndInput/></J1939Status>\n<Status/>\n"
                            "<J1939Status Type=\"J1939Reverse\"><Foo/><AndInput/></J1939Status></Truck>"));
    EXPECT_EQ(Errors(), (Strings{"J1939Status without an item name: children not bound  LINE: 2",
                                 "J1939 Status XML - Unknown Type: J1939Forward  LINE: 4",
                                 "J1939Status without an item name: children not bound  LINE: 4",
                                 "J1939XML: Unknown Type in XML File: Status:LINE 5",
                                 "Input unknown child tag: Foo  LINE: 6"}));
    EXPECT_EQ(events, (Strings{"AndInput modules J1939_ReverseActive store", "AndInput link J1939_ReverseActive store"}))
        << "the statuses without an item bind nothing";
}

TEST_F(Truck, WithoutAKnownTypeTheGearStaysAsItWas)
{
    // The item is declared false beforehand, so the checks show that the parse leaves it unchanged
    // rather than setting it.
    factory.Declare<bool>("J1939_GearEnabled", false);
    EXPECT_TRUE(Run(truck, "<Truck><J1939Status/></Truck>"));
    EXPECT_FALSE(GearEnabled());
    XML::J1939XML textOnly;
    // A Truck holding only text gives no status, no error and no change to the gear.
    EXPECT_TRUE(Run(textOnly, "<Truck>text</Truck>"));
    EXPECT_FALSE(GearEnabled());
    EXPECT_TRUE(Errors().empty());
}

} // namespace
