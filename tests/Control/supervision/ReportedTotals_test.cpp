#include "Control/supervision/DataReporter.h"
#include "Control/supervision/SystemStateLogger.h"
#include "Control/supervision/UnbookedAmounts.h"
#include "support/AugerFixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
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
    DataReporter reporter(CoreData::TimerFactory::Make(1000, true), ClockHandle());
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

// What no record in the data store holds is unbooked, counted from the end of the last
// record the store took: between two records, a look sees what the auger counted since
// the last one (and the next record holds just that); while a record's write is under
// way, the record is apart, sent and not acknowledged (the store may take it yet), and
// nothing is in no record sent; once the store has taken it, nothing is unbooked.
TEST_F(ReportedTotals, WhatTheStoreHasNotTakenIsUnbookedFromTheEndOfTheLastRecordOn)
{
    moving->Write(true);
    Make();
    AttachFixedPlant(200.0);
    plant->Sample();
    DataReporter reporter(CoreData::TimerFactory::Make(1000, true), ClockHandle());
    reporter.AddLogger(std::shared_ptr<IDataLogger>(auger.get(), [](IDataLogger*) {}));
    std::vector<CoreData::DataLoggingSystemState> records;
    std::vector<UnbookedAmounts::Figures> whileWritten;
    auto item = factory.Get<CoreData::DataLoggingSystemState>("DataLogging_SystemState");
    item->changed = [&](CoreData::Datum<CoreData::DataLoggingSystemState>&, const CoreData::DataLoggingSystemState& r) {
        records.push_back(r);
        whileWritten.push_back(reporter.Unbooked()->Get());
    };
    State(1);
    const int pattern[] = {3, 4, 4, 3, 4}; // 36 km/h
    for (int tick = 0; tick < 105; ++tick) {
        clock.Advance(99);
        SpeedCounts(pattern[tick % 5]);
        clock.Advance(1);
    }
    ASSERT_EQ(records.size(), 10u);
    const std::int64_t lastRecord = TimespecToNanoseconds(clock.Now()) - 500000000;

    reporter.LookAtUnbooked();
    const UnbookedAmounts::Figures looked = reporter.Unbooked()->Get();
    EXPECT_NEAR(looked.kg, 1.0, 0.05) << "half a second at 2 kg/s";
    EXPECT_EQ(looked.litres, 0.0);
    EXPECT_EQ(looked.from, lastRecord);
    EXPECT_EQ(looked.to, TimespecToNanoseconds(clock.Now()));

    reporter.Report(NO_CLEAR);
    ASSERT_EQ(records.size(), 11u);
    EXPECT_EQ(UnbookedAmounts::Kilograms(records.back()), looked.kg) << "the look saw what the record holds";
    const UnbookedAmounts::Figures inFlight = whileWritten.back();
    EXPECT_EQ(inFlight.sentRecords, 1);
    EXPECT_EQ(inFlight.sentKg, looked.kg) << "the record, while its write is under way";
    EXPECT_EQ(inFlight.sentFrom, lastRecord);
    EXPECT_EQ(inFlight.kg, 0.0) << "the record in flight counted as in no record sent";
    EXPECT_EQ(inFlight.from, TimespecToNanoseconds(clock.Now())) << "the end of the record sent";
    const UnbookedAmounts::Figures taken = reporter.Unbooked()->Get();
    EXPECT_EQ(taken.kg, 0.0);
    EXPECT_EQ(taken.sentRecords, 0);
    EXPECT_EQ(taken.sentKg, 0.0);
    EXPECT_EQ(taken.from, TimespecToNanoseconds(clock.Now()));
    EXPECT_EQ(taken.to, taken.from);
}

// A record's kilograms are the granular amounts of every mode, its litres those of
// every liquid; what is said of them names the span against a moment.
TEST(UnbookedAmountsTest, KilogramsAndLitresOfARecordAndWhatIsSaidOfThem)
{
    CoreData::DataLoggingSystemState record;
    record.delta_granular_modes.speed_quantity = 1.0;
    record.delta_granular_prewet_modes.speed_quantity = 2.0;
    record.delta_granular_direct_modes.speed_quantity = 4.0;
    record.delta_granular_prewet_direct_modes.speed_quantity = 8.0;
    record.delta_prewet_modes.speed_quantity = 0.001;
    record.delta_prewet_direct_modes.speed_quantity = 0.002;
    record.delta_direct_modes.speed_quantity = 0.004;
    record.delta_direct_granular_modes.speed_quantity = 0.008;
    record.delta_direct_granular_prewet_modes.speed_quantity = 0.016;
    record.delta_dust_control_modes.speed_quantity = 0.032;
    record.delta_herbicide_modes.speed_quantity = 0.064;
    record.delta_granular_feedback.feedback_quantity = 100.0; // a distance, no amount
    EXPECT_DOUBLE_EQ(UnbookedAmounts::Kilograms(record), 15.0);
    EXPECT_DOUBLE_EQ(UnbookedAmounts::Litres(record), 0.127);

    UnbookedAmounts unbooked;
    constexpr std::int64_t S = 1000000000;
    unbooked.Set({2.314, 0.0917, 100 * S - 2910000000, 100 * S + 400000000});
    const std::string said = unbooked.Said(100 * S, "the signal");
    EXPECT_EQ(said.rfind("not in the records: 2.31 kg and 0.092 L counted from ", 0), 0u) << said;
    EXPECT_NE(said.find(" (2.91 s before to 0.40 s after the signal), nor anything counted after that"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("sent to the data store"), std::string::npos) << said;

    // A record in flight is said apart, with its span up to where the rest begins.
    unbooked.Set({0.0, 0.0, 100 * S - 1000000000, 100 * S - 500000000, 1, 0.6, 0.018, 100 * S - 2000000000});
    const std::string apart = unbooked.Said(100 * S, "the signal");
    EXPECT_EQ(apart.rfind("not in the records: 0.00 kg and 0.000 L counted from ", 0), 0u) << apart;
    const std::string sent = "; sent to the data store in a record it has not acknowledged (in the records only if it "
                             "took it): 0.60 kg and 0.018 L counted from ";
    ASSERT_NE(apart.find(sent), std::string::npos) << apart;
    EXPECT_NE(apart.find(" (2.00 s before to 1.00 s before the signal)", apart.find(sent)), std::string::npos) << apart;
}

} // namespace
