/*
 * Tests two supervisors that work only through named data items: the skip-sanding supervisor,
 * which toggles "Skipping" between on and off stretches counted in speedometer pulses, and the
 * gate watcher, which drives the two-position gate outputs from the selected granular material and
 * reports a status from the two position sensors. Each fixture declares its configuration items in
 * a local test factory before constructing the supervisor, so the supervisor finds them at
 * construction. The tests then write one item at a time and read the results back right after each
 * write.
 */
#include "Control/supervision/GateWatcher.h"
#include "Control/supervision/SkipSandingSupervisor.h"
#include "CoreData/LocalFactory.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <syslog.h>
#include <vector>

namespace {

template <typename T>
std::shared_ptr<CoreData::LocalDatum<T>> Local(const std::string& name)
{
    return CoreData::LocalFactory::GetDatum<T>(name, false);
}

// Skip sanding on 50 m / off 100 m at 5000 pulses per km: 250 and 500 pulses.
class SkipSanding : public ::testing::Test {
protected:
    // 50 m at 5000 pulses per km is 50 × 5 = 250 pulses on, and 100 m gives 500 off. The speed
    // item starts at 1000, the same as m_Count, so the first Drive measures its pulses from there.
    SkipSanding()
    {
        m_Factory.Declare<bool>("Config_SkipModeEnabled", true);
        m_Factory.Declare<double>("SpeedoPulsePerDist", 5000.0);
        m_Factory.Declare<double>("Config_SkipOnDistance_m", 50.0);
        m_Factory.Declare<double>("Config_SkipOffDistance_m", 100.0);
        m_Factory.Declare<bool>("GranularManualActive", false);
        m_Factory.Declare<bool>("SkipModeActive", true);
        m_Factory.Declare<bool>("Skipping", true);
        m_Factory.Declare<int>("AugerControlState", 0);
        m_Factory.Declare<int>("TP_AugerControlState", 0);
        m_Speed->Write({1000, {}});
        m_Skip = std::make_unique<SkipSandingSupervisor>();
    }

    // One speed sample `pulses` after the previous one; the value of "Skipping" after it.
    bool Drive(int pulses)
    {
        // The speedometer's counter is free running; only its low 16 bits matter.
        m_Count = static_cast<int>((static_cast<unsigned>(m_Count) + static_cast<unsigned>(pulses)) & 0xFFFFu);
        // Example: m_Count 65500 plus 136 is 65636, which masks to 100, as the supervisor's
        // counter would show after wrapping.
        m_Speed->Write({m_Count, {}});
        return Skipping();
    }
    bool Skipping() { return m_Factory.Get<bool>("Skipping")->Read(); }
    template <typename T>
    void Set(const char* name, T value)
    {
        m_Factory.Get<T>(name)->Write(value);
    }

    coredata::test::LocalTestFactory m_Factory;
    std::shared_ptr<CoreData::LocalDatum<CoreData::Timestamped<int>>> m_Speed = Local<CoreData::Timestamped<int>>("CookedSpeedoCnts");
    int m_Count = 1000;
    std::unique_ptr<SkipSandingSupervisor> m_Skip;
};

TEST_F(SkipSanding, AlternatesOnAndOffStretchesWithoutCarryingPulses)
{
    // Trace: samples 1 and 2 reach 100 and 200, still under 250; sample 3 reaches 300 and turns
    // skipping on. The off count then restarts at zero and reaches 500 on sample 8, so spreading
    // resumes there and sample 9 starts a new on stretch.
    EXPECT_EQ(m_Skip->OnPulses(), 250);
    EXPECT_EQ(m_Skip->OffPulses(), 500);
    EXPECT_FALSE(Skipping()) << "starts spreading";
    std::vector<bool> seen;
    for (int sample = 1; sample <= 9; ++sample)
        seen.push_back(Drive(100));
    EXPECT_EQ(seen, (std::vector<bool>{false, false, true, true, true, true, true, false, false}));
}

TEST_F(SkipSanding, CounterWrapsAndPulsesPerKmChangeKeepsTheAccumulator)
{
    // A mode change moves the reference too: 65500 becomes it without being counted.
    Set("SkipModeActive", false);
    m_Count = 65500;
    Drive(0);
    Set("SkipModeActive", true);
    // m_Count of -36 plus 136 masks to 100, so the supervisor sees 65500 followed by 100, a
    // wrapped step of 65536 - 65500 + 100 = 136, still under 250.
    m_Count = 100 - 136;
    EXPECT_FALSE(Drive(136)) << "65500 -> 100 adds 136";
    // Halving the pulses per km halves both stretches to 125 and 250; the next zero-pulse sample
    // finds the 136 already counted at or above 125 and turns skipping on.
    Set<double>("SpeedoPulsePerDist", 2500.0);
    EXPECT_EQ(m_Skip->OnPulses(), 125);
    EXPECT_EQ(m_Skip->OffPulses(), 250);
    EXPECT_TRUE(Drive(0)) << "the 136 accumulated so far stay";
}

TEST_F(SkipSanding, ManualGranularOrSkipModeOffStopAndResetThePattern)
{
    // 200 pulses are counted before manual mode stops the pattern.
    Drive(200);
    Set("GranularManualActive", true);
    EXPECT_FALSE(Skipping());
    EXPECT_FALSE(Drive(1000)) << "nothing accumulates while manual";
    Set("GranularManualActive", false);
    // After manual ends, 200 pulses leave skipping off and 100 more turn it on at 300, so the 200
    // from before manual were dropped; kept, they would have turned it on at the first 200.
    EXPECT_FALSE(Drive(200));
    EXPECT_TRUE(Drive(100));
    Set("SkipModeActive", false);
    EXPECT_FALSE(Skipping());
}

TEST_F(SkipSanding, AnAugerStartingWhileTheOtherIsOffRestartsWithAnOnStretch)
{
    // 300 pulses pass the 250-pulse on stretch, so skipping is on.
    Drive(300);
    ASSERT_TRUE(Skipping());
    // Only a change from 0 to 1 while the tow-plough auger is at 0 counts as a start; it restarts
    // the pattern with spreading.
    Set("AugerControlState", 1);
    EXPECT_FALSE(Skipping()) << "0 -> 1 with the tow plough off";
    Drive(300);
    ASSERT_TRUE(Skipping());
    Set("AugerControlState", 2);
    Set("AugerControlState", 1);
    EXPECT_TRUE(Skipping()) << "1 -> 2 -> 1 is no start";
    Set("TP_AugerControlState", 1);
    EXPECT_TRUE(Skipping()) << "the main auger runs";
    Set("AugerControlState", 0);
    Set("TP_AugerControlState", 0);
    Set("AugerControlState", 1);
    EXPECT_FALSE(Skipping());
}

TEST_F(SkipSanding, AHugeDistanceIsClampedNotUndefined)
{
    // 1e300 m in pulses is far beyond int, so the on stretch is clamped to INT_MAX.
    Set<double>("Config_SkipOnDistance_m", 1e300);
    EXPECT_EQ(m_Skip->OnPulses(), std::numeric_limits<int>::max());
    // Each write of 65535 is seen as a wrapped step of 65535 pulses; 32768 of them total
    // 2147450880, 32767 short of INT_MAX, so the on stretch has not ended and one more step passes
    // it.
    for (int i = 0; i < 32768; ++i)
        Drive(65535);
    EXPECT_FALSE(Skipping());
    EXPECT_TRUE(Drive(65535)) << "the count saturates at the clamped stretch";
}

// Material 3 wants the high position; two-position gate, granular configured.
class Gate : public ::testing::Test {
protected:
    // Only material 3 is configured for the high position; every other declared material gets 0,
    // the low one.
    Gate()
    {
        m_Factory.Declare<bool>("XMLConfig_GranularEnabled", true);
        m_Factory.Declare<int>("Config_AugerGateMode", 2);
        m_Factory.Declare<int>("TwoPositionGateStatus", 0);
        m_Factory.Declare<int>("GranMaterialNumber", 3);
        // The per-material items are declared before the watcher is built, so it finds all of them
        // at construction.
        for (int material = 0; material < GateWatcher::Materials; ++material)
            m_Factory.Declare<int>("Config_TwoPosGateMat" + std::to_string(material), material == 3 ? 1 : 0);
        m_Watcher = std::make_unique<GateWatcher>();
    }

    void Sensors(bool high, bool low)
    {
        Local<bool>("GatePositionHighSensor")->Write(high);
        Local<bool>("GatePositionLowSensor")->Write(low);
    }
    int Status() { return m_Factory.Get<int>("TwoPositionGateStatus")->Read(); }
    bool HighOut() { return Local<bool>("GateHighOutput")->Read(); }
    bool LowOut() { return Local<bool>("GateLowOutput")->Read(); }

    coredata::test::LogCapture m_Log;
    coredata::test::LocalTestFactory m_Factory;
    std::unique_ptr<GateWatcher> m_Watcher;
};

TEST_F(Gate, CommandsTheMaterialsPositionAndReportsTheSensors)
{
    // Material 3 selected at construction, so the high output is already on.
    EXPECT_TRUE(HighOut());
    EXPECT_FALSE(LowOut());
    struct Row {
        bool high, low;
        int status;
    };
    // Wanting high: high sensor alone gives 0, no sensor 1, both sensors 2, and low alone 1, as
    // for a gate still moving.
    for (const Row& row : {Row{true, false, 0}, Row{false, false, 1}, Row{true, true, 2}, Row{false, true, 1}}) {
        Sensors(row.high, row.low);
        EXPECT_EQ(Status(), row.status) << row.high << row.low;
    }

    Sensors(true, false);
    // Material 4 wants low: the outputs swap at once, and the status stays 1 until the low sensor
    // alone confirms, then drops to 0.
    m_Factory.Get<int>("GranMaterialNumber")->Write(4);
    EXPECT_TRUE(LowOut());
    EXPECT_FALSE(HighOut());
    EXPECT_EQ(Status(), 1) << "travelling";
    Sensors(false, true);
    EXPECT_EQ(Status(), 0);
}

TEST_F(Gate, NoTwoPositionOperationMeansNoOutputsAndStatusZero)
{
    Sensors(false, false);
    // Gate modes 0 and 1 leave both outputs off and the status 0 even with no sensor set; mode 2
    // with no sensor reports 1.
    for (int mode : {0, 1}) {
        m_Factory.Get<int>("Config_AugerGateMode")->Write(mode);
        EXPECT_FALSE(HighOut());
        EXPECT_FALSE(LowOut());
        EXPECT_EQ(Status(), 0);
    }
    m_Factory.Get<int>("Config_AugerGateMode")->Write(2);
    EXPECT_EQ(Status(), 1);
    // With granular disabled, the status returns to 0 and the high output goes off even in mode 2.
    m_Factory.Get<bool>("XMLConfig_GranularEnabled")->Write(false);
    EXPECT_EQ(Status(), 0);
    EXPECT_FALSE(HighOut());
}

TEST_F(Gate, AStatusSetElsewhereIsOnlyClearedByAConfirmation)
{
    Sensors(false, false);
    // A status written from outside survives an unconfirmed sensor state and the two-sensor state;
    // only the high sensor alone, confirming the wanted position, clears it to 0.
    m_Factory.Get<int>("TwoPositionGateStatus")->Write(3);
    Local<bool>("GatePositionLowSensor")->Write(true);
    EXPECT_EQ(Status(), 3) << "not confirmed";
    Local<bool>("GatePositionHighSensor")->Write(true);
    EXPECT_EQ(Status(), 3) << "both sensors";
    Local<bool>("GatePositionLowSensor")->Write(false);
    EXPECT_EQ(Status(), 0) << "the high position confirmed";
}

TEST_F(Gate, AMaterialWithoutAPositionGoesLowAndIsReportedOnce)
{
    // Material 12 has no configured position, so the gate is commanded low and one error is
    // logged; material -1 adds a second error.
    m_Factory.Get<int>("GranMaterialNumber")->Write(12);
    EXPECT_TRUE(LowOut());
    EXPECT_FALSE(HighOut());
    Sensors(false, true);
    EXPECT_EQ(Status(), 0);
    EXPECT_EQ(m_Log.Texts(LOG_ERR).size(), 1u);
    m_Factory.Get<int>("GranMaterialNumber")->Write(-1);
    EXPECT_EQ(m_Log.Texts(LOG_ERR).size(), 2u);
}

} // namespace
