/*
 * Drives a DataReporter over a virtual clock and checks the records it publishes on the main and
 * tow-plough datums. The fixture seeds the material numbers and the speedometer calibration, and
 * hooks each datum's changed callback to collect every published record. It attaches a counting
 * logger and a SystemStateLogger to the main side, and a second counting logger to the tow-plough
 * side. Advancing the clock to the 1000 ms mark fires the reporter's timer, while Report and some
 * item writes publish outside it.
 */
#include "Control/supervision/DataReporter.h"
#include "Control/supervision/SystemStateLogger.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"
#include "support/LocalTestFactory.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using CoreData::DataLoggingSystemState;

// A function logger that books one unit of unload time per fill and tells its calls.
class CountingLogger : public IDataLogger {
public:
    explicit CountingLogger(std::vector<std::string>* calls, std::string name) : m_Calls(calls), m_Name(std::move(name)) {}
    // Recording the name lets the tests check which loggers filled a record and in what order.
    void FillRecord(DataLoggingSystemState& record) override
    {
        m_Calls->push_back(m_Name);
        record.delta_granular_unload_time_ts.tv_sec += 1;
    }
    void PeekRecord(DataLoggingSystemState&) const override {}

private:
    // Not owned: this points at the fixture's m_Calls, which outlives every logger the fixture
    // adds.
    std::vector<std::string>* m_Calls;
    std::string m_Name;
};

class DataReporting : public ::testing::Test {
protected:
    DataReporting()
    {
        m_Factory.SeedExternalItems();
        m_Factory.Get<int>("GranMaterialNumber")->Write(3);
        m_Factory.Get<int>("PreMaterialNumber")->Write(1);
        m_Factory.Get<int>("DirectMaterialNumber")->Write(2);
        m_Factory.Get<double>("SpeedoPulsePerDist")->Write(1000.0);
        m_Main = m_Factory.Get<DataLoggingSystemState>("DataLogging_SystemState");
        m_TowPlow = m_Factory.Get<DataLoggingSystemState>("DataLogging_TP_SystemState");
        // Every publication of either datum lands in its vector, so a test counts publications by
        // size and reads the latest one from back().
        m_Main->changed = [this](CoreData::Datum<DataLoggingSystemState>&, const DataLoggingSystemState& r) { m_Records.push_back(r); };
        m_TowPlow->changed = [this](CoreData::Datum<DataLoggingSystemState>&, const DataLoggingSystemState& r) {
            m_TowPlowRecords.push_back(r);
        };
        // The clock is lent through shared_ptrs with do-nothing deleters. m_Clock is declared
        // first, so it is destroyed last, after the reporter and the system logger that point at
        // it.
        m_Reporter = std::make_unique<DataReporter>(CoreData::TimerFactory::Make(1000, true),
                                                    std::shared_ptr<ITimeProvider>(&m_Clock, [](ITimeProvider*) {}));
        m_System = std::make_shared<SystemStateLogger>(std::shared_ptr<ITimeProvider>(&m_Clock, [](ITimeProvider*) {}));
        m_Reporter->AddLogger(std::make_shared<CountingLogger>(&m_Calls, "auger"));
        m_Reporter->AddLogger(m_System);
        m_Reporter->AddTowPlowLogger(std::make_shared<CountingLogger>(&m_Calls, "tp auger"));
    }

    // Writes a raw pulse count; the distance in a record comes from the difference between counts.
    void Speed(int count) { CoreData::LocalFactory::GetDatum<CoreData::Timestamped<int>>("CookedSpeedoCnts", false)->Write({count, {}}); }

    coredata::test::VirtualClock m_Clock;
    coredata::test::LocalTestFactory m_Factory;
    std::shared_ptr<CoreData::Datum<DataLoggingSystemState>> m_Main;
    std::shared_ptr<CoreData::Datum<DataLoggingSystemState>> m_TowPlow;
    std::vector<DataLoggingSystemState> m_Records, m_TowPlowRecords;
    std::vector<std::string> m_Calls;
    std::unique_ptr<DataReporter> m_Reporter;
    std::shared_ptr<SystemStateLogger> m_System;
};

TEST_F(DataReporting, EverySecondTheDeltasOfTheMainLoggersOnly)
{
    // Brings the counter close to the 65536 wrap and flushes the first 400 ms, so the timed record
    // covers only the last 600 ms and the wrapped pulses.
    Speed(65530);
    m_Clock.Advance(400);
    m_Reporter->Report(NO_CLEAR); // the way to 65530 is not this test's
    m_Records.clear();
    m_Calls.clear();
    // From 65530 it is 6 counts up to 65536 and 4 more, so 10 pulses; at 1000 per km that gives
    // 0.01 km.
    Speed(4); // 10 pulses over the wrap
    m_Clock.Advance(600);
    ASSERT_EQ(m_Records.size(), 1u);
    EXPECT_TRUE(m_TowPlowRecords.empty()) << "no tow-plough function configured";
    EXPECT_EQ(m_Calls, std::vector<std::string>{"auger"});
    const DataLoggingSystemState& r = m_Records[0];
    EXPECT_EQ(r.delta_system_time_ts.tv_sec, 0);
    EXPECT_EQ(r.delta_system_time_ts.tv_nsec, 600000000);
    EXPECT_DOUBLE_EQ(r.delta_system_distance_km, 0.01);
    EXPECT_EQ(r.delta_clear_flags, 0);
    EXPECT_EQ(r.delta_granular_id, 3);
    EXPECT_EQ(r.delta_prewet_id, 1);
    EXPECT_EQ(r.delta_direct_id, 2);
    EXPECT_EQ(r.delta_dust_control_id, 0);
    EXPECT_EQ(r.delta_herbicide_id, 0);

    // An immediate second report starts from where the timed one ended, so its deltas are zero.
    m_Reporter->Report(NO_CLEAR);
    EXPECT_EQ(m_Records.back().delta_system_time_ts.tv_sec, 0) << "nothing is reported twice";
    EXPECT_EQ(m_Records.back().delta_system_distance_km, 0.0);
}

TEST_F(DataReporting, TowPloughRecordWhenItsDirectOrGranularIsConfigured)
{
    // Enabling a tow-plough function makes the reporter fill and publish the tow-plough record
    // too.
    m_Factory.Get<bool>("XMLConfig_TP_DirectEnabled")->Write(true);
    m_Clock.Advance(1000);
    ASSERT_EQ(m_TowPlowRecords.size(), 1u);
    EXPECT_EQ(m_Calls, (std::vector<std::string>{"auger", "tp auger"}));
    EXPECT_EQ(m_TowPlowRecords[0].delta_system_time_ts.tv_sec, 0) << "the system logger is the main record's";
    // The 1 comes from the tow-plough counting logger alone; the main counting logger fills only
    // the main record.
    EXPECT_EQ(m_TowPlowRecords[0].delta_granular_unload_time_ts.tv_sec, 1);
    EXPECT_EQ(m_TowPlowRecords[0].delta_granular_id, 3);
}

TEST_F(DataReporting, ChangesReportAtOnceWithTheIdsOfTheirInterval)
{
    // A material change publishes at once and closes the interval with the number that was in
    // force, 3. The new number 5 appears from the next timed record.
    m_Factory.Get<int>("GranMaterialNumber")->Write(5);
    ASSERT_EQ(m_Records.size(), 1u);
    EXPECT_EQ(m_Records[0].delta_granular_id, 3);
    m_Clock.Advance(1000);
    EXPECT_EQ(m_Records.back().delta_granular_id, 5);

    // Spray bar, key on and key off together leave four records. With the spray bar on, the direct
    // id carries the prewet number 1.
    m_Factory.Get<bool>("Config_SprayBarEnabled")->Write(true);
    m_Factory.Get<bool>("DashKeyPower")->Write(true);
    m_Factory.Get<bool>("DashKeyPower")->Write(false);
    EXPECT_EQ(m_Records.size(), 4u);
    EXPECT_EQ(m_Records.back().delta_direct_id, 1) << "the spray bar reports the prewet material";

    // Clear flags travel only in the record the command publishes; the next timed record has them
    // back at 0.
    m_Factory.Get<int>("ClearCommand")->Write(2);
    EXPECT_EQ(m_Records.back().delta_clear_flags, 2);
    m_Clock.Advance(1000);
    EXPECT_EQ(m_Records.back().delta_clear_flags, 0);
    const auto before = m_Records.size();
    // Writing the same value again still counts as a change.
    m_Factory.Get<int>("ClearCommand")->Write(2);
    EXPECT_EQ(m_Records.size(), before + 1) << "the same command again publishes again";
}

TEST_F(DataReporting, AnUncalibratedSpeedometerAddsNoDistance)
{
    // With a calibration of zero the pulses add no distance, and there is no division by zero.
    m_Factory.Get<double>("SpeedoPulsePerDist")->Write(0.0);
    Speed(100);
    m_Clock.Advance(1000);
    ASSERT_FALSE(m_Records.empty());
    EXPECT_EQ(m_Records.back().delta_system_distance_km, 0.0);
}

} // namespace
