/*
 * Checks that MaterialSupervisor publishes current displacement and blast-rate items taken from
 * the settings of the selected granular, prewet and direct material. The fixture declares the
 * material numbers, enable counts of 3, and settings for materials 0 to 3 whose values encode the
 * material number. A MaterialSupervisor built after that loads the current items, then follows
 * writes to the numbers and to the active material's settings. The tests also check the fallbacks,
 * logs and fatal flag for out-of-range numbers, missing settings, a zero gate and the
 * dynamic-spreading flags.
 */
#include "Control/supervision/MaterialSupervisor.h"
#include "CoreData/LocalFactory.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <syslog.h>

namespace {

// Published current items are read by name through LocalFactory, while the settings are written
// through m_Factory.
double Current(const char* name)
{
    return CoreData::LocalFactory::GetDatum<double>(name, false)->Read();
}

// Materials 0 to 3 of every family; material m's settings hold values made from m,
// so a current item tells which material it came from.
class Materials : public ::testing::Test {
protected:
    Materials()
    {
        m_Factory.Declare<bool>("FatalSystemError", false);
        for (const char* name : {"GranMaterialNumber", "PreMaterialNumber", "DirectMaterialNumber", "Config_EnvCompMode"})
            m_Factory.Declare<int>(name, 0);
        for (const char* name : {"Config_GranularMaterialsEnabled", "Config_PrewetMaterialsEnabled", "Config_DirectMaterialsEnabled"})
            m_Factory.Declare<int>(name, 3);
        m_Factory.Declare<bool>("DynamicSpreadingActive", false);
        m_Factory.Declare<bool>("DynamicSpreadingDisabled", false);
        // 999 sets the dynamic rate apart from every per-material granular blast rate, which run
        // from 100 to 103.
        m_Factory.Declare<double>("Config_GranularDynamicBlastRate_kg_km", 999.0);
        for (int m = 0; m <= 3; ++m) {
            const std::string n = std::to_string(m);
            // Equal configured and operational gates give a gate ratio of 1, so auger displacement
            // starts out as the material's own displacement.
            m_Factory.Declare<double>("Config_GranularGateSet_" + n, 10.0);
            m_Factory.Declare<double>("Operational_GranGateSet_" + n, 10.0);
            // Each value is the family's base plus m. For material 3, the granular displacement is
            // 4 and the tow-plough granular displacement is 13.
            m_Factory.Declare<double>("Config_GranularDisplacement_" + n + "_kg_rev", 1.0 + m);
            m_Factory.Declare<double>("Config_TP_GranularDisplacement_" + n + "_kg_rev", 10.0 + m);
            m_Factory.Declare<double>("Config_GranularBlastRate_" + n + "_kg_km", 100.0 + m);
            m_Factory.Declare<double>("Config_PrewetDisplacement_" + n + "_ml_rev", 200.0 + m);
            m_Factory.Declare<double>("Config_TP_PrewetDisplacement_" + n + "_ml_rev", 300.0 + m);
            m_Factory.Declare<double>("Config_DirectDisplacement_" + n + "_ml_rev", 400.0 + m);
            m_Factory.Declare<double>("Config_TP_DirectDisplacement_" + n + "_ml_rev", 500.0 + m);
            m_Factory.Declare<double>("Config_DirectBlastRate_" + n + "_L_km", 600.0 + m);
            m_Factory.Declare<double>("Config_SprayBarBlastRate_" + n + "_L_km", 700.0 + m);
        }
    }

    template <typename T>
    void Set(const std::string& name, T value)
    {
        m_Factory.Get<T>(name)->Write(value);
    }
    bool Fatal() { return m_Factory.Get<bool>("FatalSystemError")->Read(); }

    coredata::test::LogCapture m_Log;
    coredata::test::LocalTestFactory m_Factory;
};

TEST_F(Materials, EachFamilyPublishesItsActiveMaterial)
{
    Set<int>("GranMaterialNumber", 3);
    Set<int>("PreMaterialNumber", 2);
    Set<int>("DirectMaterialNumber", 1);
    MaterialSupervisor supervisor;
    // Granular material 3 gives 1 + 3 = 4, since the gate ratio is 10 / 10.
    EXPECT_EQ(Current("AugerDisplacement_kg_rev"), 4.0);
    EXPECT_EQ(Current("TP_AugerDisplacement_kg_rev"), 13.0);
    EXPECT_EQ(Current("GranularBlast_kg_km"), 103.0);
    EXPECT_EQ(Current("PrewetDisplacement_ml_rev"), 202.0);
    EXPECT_EQ(Current("TP_PrewetDisplacement_ml_rev"), 302.0);
    EXPECT_EQ(Current("DirectDisplacement_ml_rev"), 401.0);
    EXPECT_EQ(Current("TP_DirectDisplacement_ml_rev"), 501.0);
    EXPECT_EQ(Current("DirectBlast_L_km"), 601.0);
    EXPECT_EQ(Current("SprayBarBlast_L_km"), 702.0) << "the spray bar sprays the prewet material";
    EXPECT_FALSE(Fatal());
    EXPECT_TRUE(m_Log.Lines().empty());

    // Only the active material's settings are followed.
    Set<double>("Config_PrewetDisplacement_1_ml_rev", 1.0);
    EXPECT_EQ(Current("PrewetDisplacement_ml_rev"), 202.0);
    Set<double>("Config_PrewetDisplacement_2_ml_rev", 250.0);
    EXPECT_EQ(Current("PrewetDisplacement_ml_rev"), 250.0);

    // A prewet change alone leaves the spray bar's blast rate until the next direct load.
    Set<int>("PreMaterialNumber", 3);
    EXPECT_EQ(Current("PrewetDisplacement_ml_rev"), 203.0);
    EXPECT_EQ(Current("SprayBarBlast_L_km"), 702.0);
    Set<int>("DirectMaterialNumber", 2);
    // The direct load reads the prewet number, now 3, so the spray bar rate becomes 700 + 3 = 703.
    EXPECT_EQ(Current("SprayBarBlast_L_km"), 703.0);
}

TEST_F(Materials, OutOfRangeNumbersFallBackToMaterialZeroAndAreFatal)
{
    Set<int>("GranMaterialNumber", 3);
    MaterialSupervisor supervisor;
    EXPECT_FALSE(Fatal()) << "equal to the enable passes";
    for (int wrong : {4, -1}) {
        m_Log.Clear();
        Set<int>("GranMaterialNumber", wrong);
        // The supervisor writes the number back to 0, loads material 0 and sets the fatal flag.
        EXPECT_EQ(m_Factory.Get<int>("GranMaterialNumber")->Read(), 0);
        EXPECT_TRUE(Fatal());
        EXPECT_EQ(Current("AugerDisplacement_kg_rev"), 1.0) << "material 0";
        ASSERT_FALSE(m_Log.Texts(LOG_CRIT).empty());
        EXPECT_EQ(m_Log.Texts(LOG_CRIT).front(),
                  "MaterialSupervisor::Granular material index outside allowed range, received " + std::to_string(wrong));
        // Clears the fatal flag so the next wrong value is checked on its own.
        Set<bool>("FatalSystemError", false);
    }
}

TEST_F(Materials, AugerDisplacementFollowsTheGateInProportionAndNeverBecomesInfinite)
{
    MaterialSupervisor supervisor;
    EXPECT_EQ(Current("AugerDisplacement_kg_rev"), 1.0);
    // Auger displacement is the material displacement times Operational_GranGateSet over
    // Config_GranularGateSet: 1 × 5 / 10 = 0.5, then 4 × 5 / 10 = 2.
    Set<double>("Operational_GranGateSet_0", 5.0);
    EXPECT_EQ(Current("AugerDisplacement_kg_rev"), 0.5);
    Set<double>("Config_GranularDisplacement_0_kg_rev", 4.0);
    EXPECT_EQ(Current("AugerDisplacement_kg_rev"), 2.0);
    // A zero configured gate would divide by zero; instead the last value is kept and one error is
    // logged.
    Set<double>("Config_GranularGateSet_0", 0.0);
    EXPECT_EQ(Current("AugerDisplacement_kg_rev"), 2.0) << "kept";
    EXPECT_EQ(m_Log.Texts(LOG_ERR).size(), 1u);
}

// One dynamic-spreading case: the three inputs and the granular blast rate expected at material 0.
struct BlastCase {
    bool active;
    int envComp;
    bool disabled;
    double blast;
};
// Gives each parameterized case a readable name, such as Active_EnvComp0_Enabled.
void PrintTo(const BlastCase& c, std::ostream* os)
{
    *os << (c.active ? "Active" : "Inactive") << "_EnvComp" << c.envComp << (c.disabled ? "_Disabled" : "_Enabled");
}

class DynamicBlast : public Materials, public ::testing::WithParamInterface<BlastCase> {};

TEST_P(DynamicBlast, TheDynamicRateWinsOnlyWhenAskedForAndNotDisabled)
{
    MaterialSupervisor supervisor;
    Set<bool>("DynamicSpreadingDisabled", GetParam().disabled);
    Set<int>("Config_EnvCompMode", GetParam().envComp);
    Set<bool>("DynamicSpreadingActive", GetParam().active);
    EXPECT_EQ(Current("GranularBlast_kg_km"), GetParam().blast);
    Set<int>("GranMaterialNumber", 2);
    // After a switch to material 2, a winning dynamic rate stays at 999; otherwise material 2's
    // own rate, 102, is published.
    EXPECT_EQ(Current("GranularBlast_kg_km"), GetParam().blast == 999.0 ? 999.0 : 102.0);
}

// The dynamic rate wins when spreading is active or the env-comp mode is 3, and only while it is
// not disabled. Mode 1 without active spreading uses the material rate.
INSTANTIATE_TEST_SUITE_P(Materials, DynamicBlast,
                         ::testing::Values(BlastCase{true, 0, false, 999.0}, BlastCase{false, 3, false, 999.0},
                                           BlastCase{true, 0, true, 100.0}, BlastCase{false, 3, true, 100.0},
                                           BlastCase{false, 1, false, 100.0}, BlastCase{false, 1, true, 100.0}),
                         ::testing::PrintToStringParamName());

TEST_F(Materials, AMaterialWithAMissingSettingIsNotSwitchedTo)
{
    MaterialSupervisor supervisor;
    // Raising the enable puts 7 in range, so the failure comes from the missing settings alone.
    Set<int>("Config_DirectMaterialsEnabled", 9);
    Set<int>("DirectMaterialNumber", 7); // no settings for material 7
    EXPECT_EQ(Current("DirectDisplacement_ml_rev"), 400.0);
    EXPECT_EQ(Current("DirectBlast_L_km"), 600.0);
    EXPECT_EQ(m_Log.Texts(LOG_CRIT).size(), 1u);
    Set<double>("Config_DirectBlastRate_0_L_km", 650.0);
    EXPECT_EQ(Current("DirectBlast_L_km"), 650.0) << "material 0 is still followed whole";
}

TEST_F(Materials, ConstructionFailsOnAMissingSettingOfTheFirstLoad)
{
    Set<int>("PreMaterialNumber", 3);
    Set<int>("Config_PrewetMaterialsEnabled", 5);
    // Material 5 is in range but has no settings, and at construction this throws instead of
    // falling back to material 0.
    Set<int>("PreMaterialNumber", 5);
    EXPECT_THROW(MaterialSupervisor{}, CoreData::Factory::InvalidName);
}

} // namespace
