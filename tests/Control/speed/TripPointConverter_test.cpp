/*
 * Tests the converter that turns the speedometer sensitivity setting and two configured trip-point
 * voltages into the integer Low and High trip points and into the two voltage limits. A fixture
 * seeds the catalogue. It then writes the three configuration items, builds the converter, and
 * records every write to the four outputs as "name=value" strings in order. The tests compare
 * those strings against the expected sequences, both at construction and after later configuration
 * writes.
 */
#include "Control/speed/TripPointConverter.h"

#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"

#include "CoreData/LocalFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <syslog.h>
#include <vector>

namespace {

using namespace coredata::test;

// The converter on the catalogue's items; every write of the two trip points and
// the two limits is recorded as "name=value".
class TripPoints : public ::testing::Test {
protected:
    // Only the trip-point hooks are attached here, before any converter exists, so every write the
    // converter makes to Low and High is recorded, including those it makes while being
    // constructed.
    TripPoints()
    {
        // The configuration items must exist before Make writes to them and before the converter
        // is built.
        factory.SeedExternalItems();
        low->changed = [this](CoreData::Datum<int>&, const int& v) { Record("Low", v); };
        high->changed = [this](CoreData::Datum<int>&, const int& v) { Record("High", v); };
    }

    // Prints the value without trailing zeros so that integer and fractional writes compare as
    // plain text: 9 becomes "9.000000", then "9.", then "9"; 2.6 becomes "2.600000", then "2.6"; 0
    // becomes "0."; then "0".
    void Record(const std::string& name, double value)
    {
        std::string text = std::to_string(value);
        // find_last_not_of never returns npos here, because std::to_string of a double always
        // contains a '.', so the erase keeps at least "0.".
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
        writes.push_back(name + "=" + text);
    }

    // The configuration must be written before the converter is made, because the
    // construction-time writes are what the parameterised cases check.
    void Make(int sensitivity, double lowVolts, double highVolts)
    {
        factory.Get<int>("Config_SpeedometerSensitivity")->Write(sensitivity);
        factory.Get<double>("Config_SpdLowTripPoint_V")->Write(lowVolts);
        factory.Get<double>("Config_SpdHighTripPoint_V")->Write(highVolts);
        converter = std::make_unique<TripPointConverter>();
        // The limit items are fetched and hooked only after construction, so the limit writes made
        // while constructing are not recorded; that is why the construction cases list only Low
        // and High.
        lowMax = factory.Get<double>("SpdLowTripPointMax_V");
        highMin = factory.Get<double>("SpdHighTripPointMin_V");
        lowMax->changed = [this](CoreData::Datum<double>&, const double& v) { Record("LowMax", v); };
        highMin->changed = [this](CoreData::Datum<double>&, const double& v) { Record("HighMin", v); };
    }

    // Members are built in declaration order, so factory and log exist before low and high are
    // initialised.
    LocalTestFactory factory;
    LogCapture log;
    std::shared_ptr<CoreData::Datum<int>> low = CoreData::LocalFactory::GetDatum<int>("LowTripPoint", false);
    std::shared_ptr<CoreData::Datum<int>> high = CoreData::LocalFactory::GetDatum<int>("HighTripPoint", false);
    std::shared_ptr<CoreData::Datum<double>> lowMax;
    std::shared_ptr<CoreData::Datum<double>> highMin;
    std::vector<std::string> writes;
    std::unique_ptr<TripPointConverter> converter;
};

struct SensitivityCase {
    const char* name;
    int sensitivity;
    double lowVolts;
    double highVolts;
    std::vector<std::string> writes;
};

// gtest calls this to print a failing parameter, so a failure shows the case's name instead of its
// raw bytes.
void PrintTo(const SensitivityCase& c, std::ostream* os) { *os << c.name; }

class TripPointsBySensitivity : public TripPoints, public ::testing::WithParamInterface<SensitivityCase> {};

TEST_P(TripPointsBySensitivity, WritesAtConstruction)
{
    const SensitivityCase& c = GetParam();
    Make(c.sensitivity, c.lowVolts, c.highVolts);
    EXPECT_EQ(writes, c.writes);
}

// The lambda turns each case's name into the test name. In the Custom cases the trip points follow
// the voltages and clamp at 0 and 255. Sensitivities 0 and 1 ignore the voltages, and sensitivity
// 3 writes nothing at all.
INSTANTIATE_TEST_SUITE_P(
    Speedo, TripPointsBySensitivity,
    ::testing::Values(SensitivityCase{"High", 0, 1.0, 2.5, {"Low=9", "High=27"}},
                      SensitivityCase{"Low", 1, 1.0, 2.5, {"Low=9", "High=55"}},
                      SensitivityCase{"Custom", 2, 1.0, 2.5, {"Low=13", "High=34"}},
                      SensitivityCase{"UnknownWritesNothing", 3, 1.0, 2.5, {}},
                      SensitivityCase{"CustomAbove18VClampsTo255", 2, 1.0, 20.0, {"Low=13", "High=255"}},
                      SensitivityCase{"CustomBelow0VClampsTo0", 2, -1.0, 2.5, {"Low=0", "High=34"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TripPoints, CustomSetsTheLimits)
{
    Make(2, 1.0, 2.5);
    // The expected limits fit lowMax = high − 0.4 V and highMin = low + 0.4 V. Here that gives 2.5
    // − 0.4 = 2.1 and 1.0 + 0.4 = 1.4; the later tests agree with this, for example 3.0 gives 2.6
    // and 1.5 gives 1.9.
    EXPECT_DOUBLE_EQ(lowMax->Read(), 2.1);
    EXPECT_DOUBLE_EQ(highMin->Read(), 1.4);
}

TEST_F(TripPoints, CustomRewritesAllFourOnAVoltageChange)
{
    Make(2, 1.0, 2.5);
    // The construction writes are dropped, so only the writes caused by the voltage change are
    // compared.
    writes.clear();
    factory.Get<double>("Config_SpdHighTripPoint_V")->Write(3.0);
    // A single voltage write in Custom rewrites all four outputs in this order, even HighMin,
    // whose 1.4 is unchanged because the low voltage did not change.
    EXPECT_EQ(writes, (std::vector<std::string>{"Low=13", "High=41", "LowMax=2.6", "HighMin=1.4"}));
    writes.clear();
    factory.Get<double>("Config_SpdLowTripPoint_V")->Write(1.5);
    EXPECT_EQ(writes, (std::vector<std::string>{"Low=20", "High=41", "LowMax=2.6", "HighMin=1.9"}));
}

TEST_F(TripPoints, HighOrLowRewritesOnlyTheFixedTripPoints)
{
    Make(0, 1.0, 2.5);
    // The limit is read before the changes so the test can show that neither the voltage write nor
    // the sensitivity change moves it.
    const double limit = lowMax->Read();
    writes.clear();
    factory.Get<double>("Config_SpdHighTripPoint_V")->Write(3.0);
    EXPECT_EQ(writes, (std::vector<std::string>{"Low=9", "High=27"}));
    factory.Get<int>("Config_SpeedometerSensitivity")->Write(1);
    // writes is not cleared after the voltage write, so this list also holds the two writes from
    // before; the sensitivity change adds exactly one new Low/High pair.
    EXPECT_EQ(writes, (std::vector<std::string>{"Low=9", "High=27", "Low=9", "High=55"}));
    EXPECT_EQ(lowMax->Read(), limit);
}

TEST_F(TripPoints, AnUnknownSensitivityLeavesTheTripPointsInForce)
{
    Make(1, 1.0, 2.5);
    // After the unknown sensitivity, the values from sensitivity 1 (9 and 55) must still be there.
    factory.Get<int>("Config_SpeedometerSensitivity")->Write(3);
    EXPECT_EQ(low->Read(), 9);
    EXPECT_EQ(high->Read(), 55);
}

TEST_F(TripPoints, TheLimitsAreDeclaredFromTheVoltagesWhateverTheSensitivity)
{
    Make(0, 1.2, 3.0);
    EXPECT_DOUBLE_EQ(lowMax->Read(), 2.6);
    EXPECT_DOUBLE_EQ(highMin->Read(), 1.6);
}

TEST_F(TripPoints, AnOutOfRangeVoltageIsReportedOnceWhileItStaysOut)
{
    // 20 V is above the range, so construction already logs one error and clamps High to 255.
    Make(2, 1.0, 20.0);
    factory.Get<double>("Config_SpdLowTripPoint_V")->Write(1.1);
    // The low-voltage write leaves High still out of range, and the count stays at 1: the error is
    // not repeated while the value stays out.
    EXPECT_EQ(log.Texts(LOG_ERR).size(), 1u);
    factory.Get<double>("Config_SpdHighTripPoint_V")->Write(2.5);
    // Going back in range with 2.5 and out again with 19.0 starts a new out-of-range episode,
    // which is what produces the second error.
    factory.Get<double>("Config_SpdHighTripPoint_V")->Write(19.0);
    EXPECT_EQ(log.Texts(LOG_ERR).size(), 2u);
    EXPECT_EQ(high->Read(), 255);
}

} // namespace
