/*
 * Tests the handles a blast supervisor keeps on a spreading function, all built over the
 * in-process factory. The fixture declares every item the handles' constructors look up, then
 * writes Spreading, 80 % and 200 kg/km, and counts change notifications per item name. Handles are
 * built after that setup, so the values they read at construction are those three. BlastStart
 * mimics a blast: it saves first and only then overwrites state, percent and rate. The last test
 * drives each constructor form against one absent item and expects that item's name in the thrown
 * InvalidName.
 */
#include "Control/model/SimpleControllerInfo.h"
#include "Control/model/StandaloneControllerInfo.h"
#include "CoreData/Conditions/ConditionBuilders.h"
#include "CoreData/LocalFactory.h"
#include "support/LocalTestFactory.h"

#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The blast supervisor's handles on the granular function: "Granular" with the
// controller "Auger", as the supervisor builds it.
namespace {

using coredata::test::LocalTestFactory;

class ControllerInfo : public ::testing::Test {
protected:
    ControllerInfo()
    {
        for (const char* name : {"GranularOn", "XMLConfig_GranularEnabled", "DirectOn", "XMLConfig_DirectEnabled"})
            factory.Declare<bool>(name, true);
        DeclareFunction("Granular", "Auger", "kg_km");
        DeclareFunction("Direct", "Direct", "L_km");
        DeclareFunction("Granular", "Granular", "kg_km");
        // Only material index 2 has a blast rate, so the (name, materialIndex, unit) form succeeds
        // for 2 and throws for 3.
        factory.Declare<double>("Config_GranularBlastRate_2_kg_km", 450.0);
        state = factory.Get<int>("AugerControlState");
        // Every item is declared at zero, so these writes give the handles built later non-default
        // values to save and restore.
        state->Write(ControlState_Spreading);
        percent = factory.Get<int>("GranularSet_percent");
        percent->Write(80);
        rate = factory.Get<double>("GranularSet_kg_km");
        rate->Write(200.0);
        // Watches are installed last so the setup writes above are not counted; tests still clear
        // the map before the calls they measure.
        Watch("AugerControlState");
        Watch("GranularSet_percent");
        WatchDouble("GranularSet_kg_km");
    }

    void DeclareFunction(const std::string& function, const std::string& controller, const std::string& unit)
    {
        // For example, ("Granular", "Auger", "kg_km") declares AugerControlState, AugerMode,
        // GranularSet_percent, GranularSet_kg_km and Config_AugerBlastTime_s / BlastDistance_m /
        // BlastMode.
        factory.Declare<int>(controller + "ControlState", 0);
        factory.Declare<int>(controller + "Mode", 0);
        factory.Declare<int>(function + "Set_percent", 0);
        factory.Declare<double>(function + "Set_" + unit, 0.0);
        factory.Declare<int>("Config_" + controller + "BlastTime_s", 10);
        factory.Declare<double>("Config_" + controller + "BlastDistance_m", 100.0);
        factory.Declare<int>("Config_" + controller + "BlastMode", 1);
    }

    void Watch(const std::string& name)
    {
        auto handle = factory.Get<int>(name);
        // The name is captured by value so each handle counts under its own key. The handle is
        // kept in intWatches so the object carrying the callback outlives this call.
        handle->changed = [this, name](CoreData::Datum<int>&, const int&) { ++notified[name]; };
        intWatches.push_back(handle);
    }

    void WatchDouble(const std::string& name)
    {
        auto handle = factory.Get<double>(name);
        handle->changed = [this, name](CoreData::Datum<double>&, const double&) { ++notified[name]; };
        doubleWatches.push_back(handle);
    }

    std::unique_ptr<StandaloneControllerInfo> Granular()
    {
        return std::make_unique<StandaloneControllerInfo>("Granular", "Auger", "kg_km");
    }

    // What a blast start does to the function.
    void BlastStart(StandaloneControllerInfo& info)
    {
        // Save has to run before the writes, so what it keeps are the pre-blast values that
        // Restore later writes back.
        info.Save();
        state->Write(ControlState_Spreading);
        percent->Write(100);
        rate->Write(info.blastRate->Read());
    }

    LocalTestFactory factory;
    std::shared_ptr<CoreData::Datum<int>> state, percent;
    std::shared_ptr<CoreData::Datum<double>> rate;
    std::vector<std::shared_ptr<CoreData::Datum<int>>> intWatches;
    std::vector<std::shared_ptr<CoreData::Datum<double>>> doubleWatches;
    std::map<std::string, int> notified;
};

// With no Save, Restore writes back what the constructor read, overriding the later writes of Off,
// 10 and 5.
TEST_F(ControllerInfo, RestoreBeforeSaveWritesBackWhatWasReadAtConstruction)
{
    auto info = Granular();
    state->Write(ControlState_Off);
    percent->Write(10);
    rate->Write(5.0);
    info->Restore();
    EXPECT_EQ(state->Read(), ControlState_Spreading);
    EXPECT_EQ(percent->Read(), 80);
    EXPECT_DOUBLE_EQ(rate->Read(), 200.0);
}

// ClearSaved resets only the saved state, to Off. The percent and rate saved at blast start still
// come back.
TEST_F(ControllerInfo, ClearSavedThenRestoreTurnsOffAndKeepsTheSetPoints)
{
    auto info = Granular();
    BlastStart(*info);
    info->ClearSaved();
    info->Restore();
    EXPECT_EQ(state->Read(), ControlState_Off);
    EXPECT_EQ(percent->Read(), 80);
    EXPECT_DOUBLE_EQ(rate->Read(), 200.0);
}

// SaveControlState replaces only the saved state: the percent and rate saved at blast start
// survive it.
TEST_F(ControllerInfo, SaveControlStateKeepsTheSavedSetPoints)
{
    auto info = Granular();
    CoreData::LocalFactory::GetDatum<double>("GranularBlast_kg_km", false)->Write(600.0);
    state->Write(ControlState_Off);
    BlastStart(*info); // saves state 0 with 80 % and 200 kg/km
    EXPECT_DOUBLE_EQ(rate->Read(), 600.0);
    state->Write(ControlState_Spreading);
    info->SaveControlState(); // the function joins during the blast
    info->Restore();
    EXPECT_EQ(state->Read(), ControlState_Spreading);
    EXPECT_EQ(percent->Read(), 80);
    EXPECT_DOUBLE_EQ(rate->Read(), 200.0);
}

// Writing an unchanged state notifies no one, while percent and rate notify on every Restore.
// TurnOff on an Off function is silent, but on a Spreading one it writes Off once.
TEST_F(ControllerInfo, UnchangedControlStateNotifiesNobodyButSetPointsAlwaysDo)
{
    auto info = Granular();
    SimpleControllerInfo simple("Granular", "Auger");
    notified.clear();
    info->Restore(); // every value unchanged
    EXPECT_EQ(notified["AugerControlState"], 0);
    EXPECT_EQ(notified["GranularSet_percent"], 1);
    EXPECT_EQ(notified["GranularSet_kg_km"], 1);

    state->Write(ControlState_Off);
    notified.clear();
    info->TurnOff();
    simple.TurnOff();
    simple.Restore();
    EXPECT_EQ(notified["AugerControlState"], 0);
    EXPECT_EQ(simple.savedControlState, ControlState_Off);

    info->TurnOff();
    state->Write(ControlState_Spreading);
    notified.clear();
    info->TurnOff();
    EXPECT_EQ(notified["AugerControlState"], 1);
    EXPECT_EQ(state->Read(), ControlState_Off);
}

TEST_F(ControllerInfo, ConstructorFormsNameTheirItems)
{
    // (name): <F> = <S> = "Direct".
    SimpleControllerInfo direct("Direct");
    EXPECT_TRUE(direct.onCondition->Evaluate());
    factory.Get<bool>("XMLConfig_DirectEnabled")->Write(false);
    EXPECT_FALSE(direct.onCondition->Evaluate());

    // (stateName, condition): the given condition, shared.
    CoreData::ConditionPtr given = CoreData::MakeDatumConditionByName("GranularOn");
    SimpleControllerInfo spinner("Auger", given);
    // The given condition is held, not copied: both pointers match.
    EXPECT_EQ(spinner.onCondition.get(), given.get());
    EXPECT_EQ(spinner.savedControlState, ControlState_Spreading);

    // (name, unit), (name, controllerName, unit), (name, controllerName, condition, unit).
    StandaloneControllerInfo standalone("Direct", "L_km");
    EXPECT_EQ(standalone.blastTime->Read(), 10);
    // Config_DirectBlastMode was declared as 1, which this expects to read as BlastMode_Distance.
    EXPECT_EQ(standalone.blastMode->Read(), BlastMode_Distance);
    auto granular = Granular();
    EXPECT_EQ(granular->savedPercent, 80);
    EXPECT_DOUBLE_EQ(granular->savedRate, 200.0);
    EXPECT_DOUBLE_EQ(granular->blastDistance->Read(), 100.0);

    factory.Get<int>("Config_GranularBlastTime_s")->Write(7);
    StandaloneControllerInfo withCondition("Granular", "Auger", given, "kg_km");
    EXPECT_EQ(withCondition.blastTime->Read(), 7); // <B> is the function here
    EXPECT_EQ(withCondition.mode->Read(), LoopMode_Closed);

    // (name, materialIndex, unit): the blast rate of one material from the store.
    StandaloneControllerInfo material("Granular", 2, "kg_km");
    EXPECT_DOUBLE_EQ(material.blastRate->Read(), 450.0);

    // Two handles of one function share the local blast rate with the material supervisor.
    auto supervisor = CoreData::LocalFactory::GetDatum<double>("GranularBlast_kg_km", false);
    // A write through one handle shows on the other handle and on the LocalFactory datum, so all
    // three resolve to the same item.
    granular->blastRate->Write(333.0);
    EXPECT_DOUBLE_EQ(withCondition.blastRate->Read(), 333.0);
    EXPECT_DOUBLE_EQ(supervisor->Read(), 333.0);
}

TEST_F(ControllerInfo, MissingItemFailsTheConstructorWithItsName)
{
    struct Row {
        const char* missing;
        std::function<void()> build;
    };
    // Each row names the first item its constructor should fail on. For example, "SprayBar" has no
    // SprayBarOn, and unit L_km needs GranularSet_L_km.
    const std::vector<Row> rows = {
        {"SprayBarOn", [] { SimpleControllerInfo("SprayBar"); }},
        {"PrewetControlState", [] { SimpleControllerInfo("Prewet", CoreData::MakeDatumConditionByName("DirectOn")); }},
        {"GranularSet_L_km", [] { StandaloneControllerInfo("Granular", "Auger", "L_km"); }},
        {"Config_GranularBlastRate_3_kg_km", [] { StandaloneControllerInfo("Granular", 3, "kg_km"); }},
        {"Config_TP_AugerBlastTime_s", [] { StandaloneControllerInfo("Granular", "TP_Auger", "kg_km"); }},
    };
    // TP_Auger's state and mode are declared so that the last row gets past them and fails on
    // Config_TP_AugerBlastTime_s.
    factory.Declare<int>("TP_AugerControlState", 0);
    factory.Declare<int>("TP_AugerMode", 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.missing);
        // A build that returns counts as a failure. Any exception other than InvalidName escapes
        // and fails the test.
        try {
            row.build();
            ADD_FAILURE() << "built without " << row.missing;
        } catch (const CoreData::Factory::InvalidName& e) {
            EXPECT_EQ(std::string(e.what()), std::string(row.missing) + " does not exist or is not of the requested type");
        }
    }
}

} // namespace
