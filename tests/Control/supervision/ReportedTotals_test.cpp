#include "Control/supervision/DataReporter.h"
#include "Control/supervision/SystemStateLogger.h"
#include "support/AugerFixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

double Seconds(const timespec& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A minute of closed-loop spreading at 36 km/h and 200 kg/km, reported once a second.
class ReportedTotals : public coredata::test::AugerFixture {};

TEST_F(ReportedTotals, AMinuteOfRecordsAddsUpToTheMinuteSpread)
{
    moving->Write(true);
    Make();
    AttachFixedPlant(200.0);
    plant->Sample();
    std::vector<CoreData::DataLoggingSystemState> records;
    auto item = factory.Get<CoreData::DataLoggingSystemState>("DataLogging_SystemState");
    item->changed = [&](CoreData::Datum<CoreData::DataLoggingSystemState>&, const CoreData::DataLoggingSystemState& r) {
        records.push_back(r);
    };
    auto system = std::make_shared<SystemStateLogger>(ClockHandle());
    DataReporter reporter(CoreData::TimerFactory::Make(1000, true));
    reporter.AddLogger(std::shared_ptr<IDataLogger>(auger.get(), [](IDataLogger*) {}));
    reporter.AddLogger(system);
    State(1);

    const int pattern[] = {3, 4, 4, 3, 4}; // 36 pulses a second at 3600 per km
    // Each sample lands just before the tick on which a report may fall.
    for (int tick = 0; tick < 600; ++tick) {
        clock.Advance(99);
        SpeedCounts(pattern[tick % 5]);
        clock.Advance(1);
    }

    ASSERT_EQ(records.size(), 60u);
    CoreData::DataLoggingSystemState sum;
    for (const auto& r : records)
        sum = sum + r;
    EXPECT_NEAR(sum.delta_system_distance_km, 0.6, 1e-9);
    EXPECT_NEAR(Seconds(sum.delta_system_time_ts), 60.0, 1e-9);
    EXPECT_NEAR(sum.delta_granular_feedback.feedback_quantity, 0.6, 1e-9);
    EXPECT_NEAR(sum.delta_granular_modes.speed_quantity, 120.0, 1e-6);
    EXPECT_NEAR(Seconds(sum.delta_granular_modes.closed_loop_time_ts), 60.0, 1e-6);
}

} // namespace
