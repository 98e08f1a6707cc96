/*
 * Tests the unit registry and the process-wide unit converter. Unit::Get looks units up by exact,
 * case-sensitive key in s_DefinedUnits; an unknown key sets the FatalSystemError datum, writes one
 * LOG_CRIT line and returns the identity unit "None". The Converter fixture declares
 * Config_UnitSystem in a LocalTestFactory and reconnects the converter to it. Each write to that
 * datum then changes what IsEnglish and Label report and emits UnitSystemChangedSignal. The
 * converter persists across tests, so each fixture has to reconnect it to that test's factory.
 */
#include "CoreData/Units/UnitConverter.h"
#include "CoreData/Units/Units.h"

#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <vector>

namespace {

using namespace CoreData;
using coredata::test::LocalTestFactory;
using coredata::test::LogCapture;

// "METERS" and "Meters" are separate entries with their own labels (M/FT against m/ft), and Tons
// is looked up as a TonsUnit, not a plain Unit.
TEST(Unit, RegistryHoldsTheTwentyNineUnitsByExactKey)
{
    EXPECT_EQ(Unit::s_DefinedUnits.size(), 29u);
    EXPECT_NE(Unit::Get("METERS"), Unit::Get("Meters"));
    EXPECT_EQ(Unit::Get("Meters"), Unit::s_DefinedUnits.at("Meters"));
    EXPECT_NE(dynamic_cast<const CoreData::TonsUnit*>(Unit::Get("Tons")), nullptr);
}

TEST(Unit, ConvertsAndLabels)
{
    // Each row pairs a metric value with its expected English value and both labels. The Celsius
    // rows follow F = C × 1.8 + 32: 0 gives 32, 100 gives 212, and -40 maps to itself. None,
    // DutyCycle, Counts and RPM pass values through unchanged.
    struct Case {
        const char* key;
        double metric;
        double english;
        const char* metricLabel;
        const char* englishLabel;
    } cases[] = {
        {"None", 5.0, 5.0, "", ""},
        {"Celsius", -40.0, -40.0, "C", "F"},
        {"Celsius", 100.0, 212.0, "C", "F"},
        {"Celsius", 0.0, 32.0, "C", "F"},
        {"Millimeters", 25.4, 1.0, "mm", "in"},
        {"Meters", 1.0, 3.2808399, "m", "ft"},
        {"METERS", 1.0, 3.2808399, "M", "FT"},
        {"Tons", 1.0, 1.10231131, "T", "T"},
        {"PulsesPerKilometer", 1000.0, 1609.344, "PULSES/KM", "PULSES/MI"},
        {"KilometersPerHour", 100.0, 62.1371192, "KPH", "MPH"},
        {"Kilopascals", 1.0, 0.14503773773, "kPa", "PSI"},
        {"KilogramsPerLaneKilometer", 2.0, 7.09599238, "KG/LKM", "LBS/LMI"},
        {"LitersPerTon", 1.0, 0.239652855, "L/T", "GAL/T"},
        {"MetersCubedPerRevolution", 1.0, 35.3146667, "m^3/rev", "ft^3/rev"},
        {"KilogramsPerLiter", 1.0, 8.34540445, "kg/L", "lb/gal"},
        {"DutyCycle", 42.5, 42.5, "%", "%"},
        {"Counts", -3.0, -3.0, "cnts", "cnts"},
        {"RPM", 1500.0, 1500.0, "RPM", "RPM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const Unit* unit = Unit::Get(c.key);
        // EXPECT_DOUBLE_EQ allows a difference of up to four units in the last place, so rounded
        // literals such as 3.2808399 are compared within that margin; the exact checks follow the
        // loop.
        EXPECT_DOUBLE_EQ(unit->ToEnglish(c.metric), c.english);
        EXPECT_EQ(unit->MetricLabel(), c.metricLabel);
        EXPECT_EQ(unit->EnglishLabel(), c.englishLabel);
    }
    // These must be exact, not merely close.
    EXPECT_EQ(Unit::Get("Millimeters")->ToEnglish(25.4), 1.0);
    EXPECT_EQ(Unit::Get("Celsius")->ToEnglish(-40.0), -40.0);
    EXPECT_EQ(Unit::Get("Celsius")->ToEnglish(100.0), 212.0);
}

// An unknown key (here the lower-case spelling) is a fatal system error and gives
// the identity unit.
TEST(Unit, UnknownKeyReportsAndGivesNone)
{
    LocalTestFactory factory;
    factory.DeclareBoolDatum("FatalSystemError", false);
    // FatalSystemError starts false, so reading true afterwards shows that Get set it; LogCapture
    // collects the syslog lines written meanwhile.
    LogCapture log;
    const Unit* unit = Unit::Get("meters");
    EXPECT_EQ(unit, Unit::Get("None"));
    EXPECT_TRUE(factory.Get<bool>("FatalSystemError")->Read());
    EXPECT_EQ(log.Texts(LOG_CRIT),
              std::vector<std::string>{"Unit::Get(const string& name) s_DefinedUnits.count(meters) == 0"});
    // Exactly one line of any level, so the unknown key produces no other log output.
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(unit->ToEnglish(5.0), 5.0);
    EXPECT_EQ(unit->MetricLabel(), "");
    EXPECT_EQ(unit->EnglishLabel(), "");
}

TEST(Unit, UnknownKeyWithAPercentIsLoggedAsItIs)
{
    LocalTestFactory factory;
    factory.DeclareBoolDatum("FatalSystemError", false);
    LogCapture log;
    // The expected text holds %s%n literally, so the key is not expanded as a printf format.
    Unit::Get("%s%n");
    EXPECT_EQ(log.Texts(LOG_CRIT),
              std::vector<std::string>{"Unit::Get(const string& name) s_DefinedUnits.count(%s%n) == 0"});
}

// The converter is made once per process; each test points it at its own factory.
class Converter : public ::testing::Test {
protected:
    // Echo defaults to Off; ConverterWithStoreEcho passes Immediate through this parameter.
    explicit Converter(LocalTestFactory::Echo echo = LocalTestFactory::Echo::Off) : factory(echo)
    {
        factory.DeclareInt32Datum("Config_UnitSystem", 0);
        // Instance is called before Reconnect so that the singleton exists when it is bound to
        // this factory's Config_UnitSystem.
        UnitConverter::Instance();
        UnitConverter::Reconnect();
        writer = factory.Get<int>("Config_UnitSystem");
    }

    LocalTestFactory factory;
    std::shared_ptr<Datum<int>> writer;
};

TEST_F(Converter, AnyNonZeroSystemIsEnglish)
{
    struct Case {
        int system;
        bool english;
        const char* celsiusLabel;
    } cases[] = {{0, false, "C"}, {1, true, "F"}, {2, true, "F"}, {-1, true, "F"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        writer->Write(c.system);
        EXPECT_EQ(UnitConverter::IsEnglish() != 0, c.english);
        EXPECT_EQ(UnitConverter::Label(Unit::Get("Celsius")), c.celsiusLabel);
        EXPECT_EQ(UnitConverter::Label(Unit::Get("Tons")), "T");
    }
    // IsEnglish returns the stored system, not a bool: after the last case it is -1.
    EXPECT_EQ(UnitConverter::IsEnglish(), -1);
}

TEST_F(Converter, EveryNotificationEmitsTheSignalEqualValuesToo)
{
    int emitted = 0;
    // scoped_connection disconnects when the test ends, so the lambda's reference to emitted never
    // outlives it.
    boost::signals2::scoped_connection link = UnitSystemChangedSignal.connect([&] { ++emitted; });
    writer->Write(0);
    writer->Write(0);
    writer->Write(1);
    // Three writes give three emissions, including the repeated 0.
    EXPECT_EQ(emitted, 3);
}

class ConverterWithStoreEcho : public Converter {
protected:
    // With Immediate echo the factory reports each write back, which delivers a second
    // notification.
    ConverterWithStoreEcho() : Converter(LocalTestFactory::Echo::Immediate) {}
};

TEST_F(ConverterWithStoreEcho, TheWriteAndItsEchoEachEmit)
{
    int emitted = 0;
    boost::signals2::scoped_connection link = UnitSystemChangedSignal.connect([&] { ++emitted; });
    writer->Write(1);
    EXPECT_EQ(emitted, 2);
}

// A failed reconnection lets the factory's error out and keeps the old handle.
TEST_F(Converter, ReconnectPassesTheFactoryErrorOn)
{
    writer->Write(1);
    {
        LocalTestFactory empty;
        // The empty factory declares no Config_UnitSystem, so Reconnect's lookup fails with
        // Factory::InvalidName.
        EXPECT_THROW(UnitConverter::Reconnect(), Factory::InvalidName);
    }
    EXPECT_EQ(UnitConverter::IsEnglish(), 1);
}

} // namespace
