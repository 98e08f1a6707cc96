/*
 * Tests XML_ItemValidator on a BuildBench. The tests cover four things: rewriting each output list
 * to the configured valid outputs, merging chains of output usages under their last output,
 * handing those chains to the valve module that carries that output, and resizing the linear
 * voltage sensor list to the configured count. The fixture's helpers read and write the factory's
 * map and list items directly, so every check is on stored data.
 */
#include "behaviours/SpreaderOutputChain.h"
#include "CoreData/Enumerations.h"
#include "CoreData/LinearAnalogSensorInfoList.h"
#include "modules/AddValidOutput.h"
#include "BuildBench.h"
#include "XML/XML_ItemValidator.h"

#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using coredata::test::BuildBench;
using CoreData::LinearAnalogSensorInfoList;
using CoreData::ProportionalOutputMap;

// Outputs and Store read and write a ProportionalOutputMap item by name. SensorNames keeps only
// the Name field of each sensor list entry.
class Validator : public BuildBench {
protected:
    ProportionalOutputMap Outputs(const std::string& item) { return factory.Get<ProportionalOutputMap>(item)->Read(); }
    void Store(const std::string& item, const ProportionalOutputMap& list) { factory.Get<ProportionalOutputMap>(item)->Write(list); }

    std::vector<std::string> SensorNames(const std::string& item)
    {
        std::vector<std::string> names;
        for (const auto& entry : factory.Get<LinearAnalogSensorInfoList>(item)->Read())
            names.push_back(entry.Name);
        return names;
    }

    // A new validator is made for each test, because gtest builds a new fixture for every test.
    std::unique_ptr<XML_ItemValidator> validator = std::make_unique<XML_ItemValidator>();
};

TEST_F(Validator, OutputListsBecomeTheConfiguredOutputsKeepingStoredSettings)
{
    // "Stored" and "Gone" are not among the valid outputs added below, while "Lamp" is.
    Store("OnOffOutputs", {{"Stored", {3, 90}}, {"Lamp", {5, 60}}});
    Store("AugerForwardOutputs", {{"Old", {20, 75}}});
    Store("HerbicideOutputs", {{"Gone", {1, 2}}});
    AddValidOutput(OutputType_OnOff, "P1");
    AddValidOutput(OutputType_OnOff, "Lamp");
    AddValidOutput(OutputType_AugerForward, "Auger");
    EXPECT_EQ(Outputs("OnOffOutputs").at("P1"), (CoreData::ProportionalOutputInfo{0, 100}));

    // Afterwards each list holds exactly its valid names. "Lamp" keeps its stored {5, 60}, a new
    // name has {0, 100}, and the lists with no valid outputs become empty.
    validator->ReconcileOutputLists();
    EXPECT_EQ(Outputs("OnOffOutputs"),
              (ProportionalOutputMap{{"P1", {0, 100}}, {"Lamp", {5, 60}}})) << "a stored output keeps its settings";
    EXPECT_EQ(Outputs("AugerForwardOutputs"), (ProportionalOutputMap{{"Auger", {20, 75}}})) << "a stale name is dropped";
    EXPECT_TRUE(Outputs("HerbicideOutputs").empty());
    EXPECT_TRUE(Outputs("TowPlowDirectOutputs").empty());
}

TEST_F(Validator, ChainsOfChainsEndUnderTheLastOutputInEitherOrder)
{
    using Chains = XML_ItemValidator::UsageChains;
    struct Case {
        std::vector<std::pair<int, int>> chains; // in -> out, in visiting order
        Chains expected;
    };
    // Each chain runs from in to out, and a chain whose output is another chain's input is folded
    // under the final output. For example, 12→13 then 13→2 gives {2: {13, 12}}, in either order. A
    // self-chain 12→12 gives {12: {12}}, and two inputs into 13 are listed in visiting order.
    const Case cases[] = {
        {{{12, 13}, {13, 2}}, {{2, {13, 12}}}},
        {{{13, 2}, {12, 13}}, {{2, {13, 12}}}},
        {{{2, 19}}, {{19, {2}}}},
        {{{12, 12}}, {{12, {12}}}},
        {{{12, 12}, {13, 12}}, {{12, {12, 13}}}},
        {{{12, 13}, {13, 12}}, {{12, {13, 12}}}},
        {{{12, 13}, {14, 13}}, {{13, {12, 14}}}},
    };
    for (const auto& c : cases) {
        // A new validator for each case keeps chains from one case out of the next.
        XML_ItemValidator fresh;
        for (const auto& [in, out] : c.chains)
            fresh.AddChain(in, out);
        EXPECT_EQ(fresh.GetUsageChains(), c.expected);
    }

    // The same through the behaviour walk.
    behaviours->Add(std::make_shared<SpreaderOutputChain>(13, 2));
    behaviours->Add(std::make_shared<SpreaderOutputChain>(12, 13));
    behaviours->Accept(*validator);
    EXPECT_EQ(validator->GetUsageChains(), (Chains{{2, {13, 12}}}));
}

TEST_F(Validator, TheModuleWalkGivesTheChainedUsagesToTheValveThatCarriesTheLastOutput)
{
    // The valve module carries output 2, named "Auger". After the walk, the chain ending at 2 is
    // expected to be gone from the map, and "Auger" to be valid for Spinner1 and Prewet as well.
    modules->AddModule(3306417, 1);
    ValveModule(3306417, 1)->AddOutput(1, "Auger", 2, "AugerForwardOutputDC", true);
    validator->AddChain(13, 2);
    validator->AddChain(12, 13);
    validator->AddChain(21, 22); // no valve carries TowDirect
    modules->Accept(*validator);
    EXPECT_EQ(validator->GetUsageChains(), (XML_ItemValidator::UsageChains{{22, {21}}}));
    EXPECT_EQ(ValidOutputs(OutputType_Spinner1), std::vector<std::string>{"Auger"});
    EXPECT_EQ(ValidOutputs(OutputType_Prewet), std::vector<std::string>{"Auger"});
}

// The voltage list follows LinearSensorCount. It is padded with "SENSOR n" entries when too short,
// cut down to its first entries when too long, and emptied at zero. An empty current list gains
// the hub's sensor.
TEST_F(Validator, TheVoltageSensorListFollowsTheSensorCount)
{
    struct Case {
        int configured;
        std::vector<std::string> stored;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {3, {"Mine"}, {"Mine", "SENSOR 2", "SENSOR 3"}},
        {3, {"A", "B", "C", "D", "E"}, {"A", "B", "C"}},
        {0, {"A"}, {}},
    };
    for (const auto& c : cases) {
        LinearAnalogSensorInfoList stored;
        for (const auto& name : c.stored)
            stored.push_back({name, "psi", 1, 2, 3, 4, 0});
        factory.Get<LinearAnalogSensorInfoList>("Config_LinearAnalogSensors_V")->Write(stored);
        factory.Get<LinearAnalogSensorInfoList>("Config_LinearAnalogSensors_mA")->Write({});
        CoreData::LocalFactory::GetDatum<int>("LinearSensorCount", false)->Write(c.configured);
        validator->UpdateLinearSensorLists();
        EXPECT_EQ(SensorNames("Config_LinearAnalogSensors_V"), c.expected);
        const auto list = factory.Get<LinearAnalogSensorInfoList>("Config_LinearAnalogSensors_V")->Read();
        // The default fields are checked only when padding happened: the count 3 against the one
        // stored name.
        if (c.configured > static_cast<int>(c.stored.size())) {
            EXPECT_EQ(list.back(), (CoreData::LinearAnalogSensorInfo{"SENSOR 3", "V", 0.0, 15.0, 0.0, 15.0, 1}));
        }
        EXPECT_EQ(factory.Get<LinearAnalogSensorInfoList>("Config_LinearAnalogSensors_mA")->Read(),
                  (LinearAnalogSensorInfoList{{"HUB IN4", "MA", 0.0, 20.0, 0.0, 20.0, 1}}))
            << "an empty current list gains the hub's sensor";
    }
}

// The count of 1 equals the list's length, so the expected result is no write to either item.
// WriteCount is taken before the call to compare against.
TEST_F(Validator, AnUnchangedSensorCountWritesNothing)
{
    factory.Get<LinearAnalogSensorInfoList>("Config_LinearAnalogSensors_V")->Write({{"A", "V", 0, 15, 0, 15, 1}});
    factory.Get<LinearAnalogSensorInfoList>("Config_LinearAnalogSensors_mA")->Write({});
    CoreData::LocalFactory::GetDatum<int>("LinearSensorCount", false)->Write(1);
    const auto voltage = factory.WriteCount("Config_LinearAnalogSensors_V");
    const auto current = factory.WriteCount("Config_LinearAnalogSensors_mA");
    validator->UpdateLinearSensorLists();
    EXPECT_EQ(factory.WriteCount("Config_LinearAnalogSensors_V"), voltage);
    EXPECT_EQ(factory.WriteCount("Config_LinearAnalogSensors_mA"), current);
    // With the count unchanged, even an empty current list is left empty.
    EXPECT_TRUE(factory.Get<LinearAnalogSensorInfoList>("Config_LinearAnalogSensors_mA")->Read().empty());

    // A list of current sensors that is not empty stays as it is.
    factory.Get<LinearAnalogSensorInfoList>("Config_LinearAnalogSensors_mA")->Write({{"Own", "MA", 4, 20, 0, 5, 1}});
    // Changing the count to 2 makes the update run, yet the current list, which is not empty, is
    // kept.
    CoreData::LocalFactory::GetDatum<int>("LinearSensorCount", false)->Write(2);
    validator->UpdateLinearSensorLists();
    EXPECT_EQ(SensorNames("Config_LinearAnalogSensors_mA"), std::vector<std::string>{"Own"});
}

} // namespace
