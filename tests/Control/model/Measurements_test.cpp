#include "Control/model/RollingAverage.h"
#include "Control/model/TimedSampleWindow.h"
#include "Control/model/UsageTotals.h"
#include "ControllerFixture.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

// Open loop, RPM, speed and the small measuring records.
namespace {

using coredata::test::ControllerFixture;

TEST_F(ControllerFixture, OpenLoopPercent)
{
    struct Row {
        const char* name;
        bool moving;
        unsigned maxCounts;
        int speedCounts; // target = 10 x speed counts
        long ms;
        double expected;
    };
    const std::vector<Row> rows = {
        {"T 200 over 1000 ms", true, 25000, 20, 1000, 48.0},
        {"not moving", false, 25000, 20, 1000, 0.0},
        {"0 ms keeps the stored value", true, 25000, 30, 0, 48.0},
        {"cut to 100", true, 25000, 100, 1000, 100.0},
        // 144000 x 30000 wraps in 32 bits and would give 100 %.
        {"long gap", true, 144000, 600, 30000, 6000.0 * 6e6 / (144000.0 * 30000.0)},
        {"maximum counts 0", true, 0, 20, 1000, 0.0},
    };
    Make();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vehicleMoving->Write(row.moving);
        controller->SetMaxCounts(row.maxCounts);
        EXPECT_NEAR(controller->OpenLoopPercent(Delta(row.speedCounts, row.ms), 10.0), row.expected, 1e-9);
    }
    // Not moving left the stored value alone: 0 ms still gives the last result.
    controller->SetMaxCounts(25000);
    vehicleMoving->Write(true);
    controller->OpenLoopPercent(Delta(20, 1000), 10.0);
    vehicleMoving->Write(false);
    controller->OpenLoopPercent(Delta(20, 1000), 10.0);
    vehicleMoving->Write(true);
    EXPECT_DOUBLE_EQ(controller->OpenLoopPercent(Delta(20, 0), 10.0), 48.0);
    EXPECT_NEAR(8.333, 6000.0 * 6e6 / (144000.0 * 30000.0), 0.001);
}

TEST(ComputeRpm, CountsDurationAndPulses)
{
    struct Row {
        const char* name;
        unsigned counts;
        timespec duration;
        int pulses;
        double rpm;
    };
    const std::vector<Row> rows = {
        {"200 counts in 1 s at 50 ppr", 200, {1, 0}, 50, 240.0},
        {"half a second", 100, {0, 500000000}, 50, 240.0},
        {"3.9 s is still measured", 390, {3, 900000000}, 50, 120.0},
        {"no time", 200, {0, 0}, 50, -1.0},
        {"4 s", 200, {4, 0}, 50, -1.0},
        {"pulses per revolution 0", 200, {1, 0}, 0, 0.0},
        {"negative pulses per revolution", 200, {1, 0}, -5, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(Controller::ComputeRpm(row.counts, row.duration, row.pulses), row.rpm);
    }
}

// The average RPM by time, not by count: over the newest samples of the last second
// (the newest always, however long), and 0 once no count came for 150 ms; whatever the
// module's frame period, 5 ms to 1 s, and however slowly the motor turns. 50 pulses per
// revolution: 20 counts every 100 ms are 240 RPM.
TEST_F(ControllerFixture, AverageRpmOverTheLastSecond)
{
    struct Samples {
        int count;      // samples in a row
        int counts;     // each
        long ms;        // each
        int countEvery; // with counts only every nth of them (1: each)
    };
    struct Row {
        const char* name;
        std::vector<Samples> samples;
        double rpm; // after the last
    };
    const auto rpm = [](unsigned counts, long ms) {
        return Controller::ComputeRpm(counts, {ms / 1000, (ms % 1000) * 1000000}, 50);
    };
    const std::vector<Row> rows = {
        {"every 100 ms", {{30, 20, 100, 1}}, 240.0},
        {"every 500 ms", {{30, 100, 500, 1}}, 240.0},
        {"every 1 s", {{30, 200, 1000, 1}}, 240.0},
        {"every 5 ms", {{600, 1, 5, 1}}, 240.0},
        // A slow motor on fast frames: a count every 20 ms, 60 RPM.
        {"every 5 ms, a count every fourth", {{600, 1, 5, 4}}, rpm(50, 1000)},
        {"every 2 s alone", {{3, 100, 2000, 1}}, rpm(100, 2000)},
        // The oldest samples leave the second: 1 to 14 counts over 100 ms leave 5 to 14.
        {"the last second's", {{1, 1, 100, 1}, {1, 2, 100, 1}, {1, 3, 100, 1}, {1, 4, 100, 1},
                               {1, 5, 100, 1}, {1, 6, 100, 1}, {1, 7, 100, 1}, {1, 8, 100, 1},
                               {1, 9, 100, 1}, {1, 10, 100, 1}, {1, 11, 100, 1}, {1, 12, 100, 1},
                               {1, 13, 100, 1}, {1, 14, 100, 1}},
         rpm(95, 1000)},
        // An older sample that reaches into the second counts with the part of it that does:
        // 0.7 of 4 s and 400 counts, and three of 100 ms.
        {"a long one, then the last second's", {{1, 400, 4000, 1}, {3, 20, 100, 1}}, rpm(130, 1000)},
        // 100 ms without a count is averaged in; 150 ms stop the motor.
        {"one 100 ms without counts", {{10, 20, 100, 1}, {1, 0, 100, 1}}, rpm(180, 1000)},
        {"two 100 ms without counts", {{10, 20, 100, 1}, {2, 0, 100, 1}}, 0.0},
        {"500 ms without counts", {{4, 100, 500, 1}, {1, 0, 500, 1}}, 0.0},
        {"125 ms without counts at 5 ms", {{200, 1, 5, 1}, {25, 0, 5, 1}}, rpm(175, 1000)},
        {"150 ms without counts at 5 ms", {{200, 1, 5, 1}, {30, 0, 5, 1}}, 0.0},
        // Stopped, the motor starts again: the average from its first count on.
        {"again after a stop", {{10, 20, 100, 1}, {3, 0, 100, 1}, {1, 30, 500, 1}}, rpm(30, 500)},
        // The counts of a second summed in 16 bits, as the modules count.
        {"summed in 16 bits", {{11, 40000, 100, 1}}, rpm(static_cast<unsigned short>(400000), 1000)},
    };
    Make();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        controller->AverageRpm(0, {0, 0}, true);
        double average = -1.0;
        for (const Samples& samples : row.samples)
            for (int i = 0; i < samples.count; ++i) {
                const int counts = (i + 1) % samples.countEvery == 0 ? samples.counts : 0;
                average = controller->AverageRpm(counts, {samples.ms / 1000, (samples.ms % 1000) * 1000000}, false);
            }
        EXPECT_NEAR(average, row.rpm, 1e-9 * row.rpm);
    }

    // A reset empties the window; a sample bunched behind the newest joins it, its time
    // with it (read back to back, none), and one bunched behind none starts the window.
    const timespec tenth{0, 100000000};
    controller->AverageRpm(50, tenth, false);
    EXPECT_DOUBLE_EQ(controller->AverageRpm(50, tenth, true), 0.0);
    EXPECT_DOUBLE_EQ(controller->AverageRpm(20, tenth, false), 240.0);
    EXPECT_DOUBLE_EQ(controller->JoinNewestRpm(10, {0, 0}), 360.0);
    EXPECT_DOUBLE_EQ(controller->JoinNewestRpm(15, {0, 50000000}), 360.0);
    EXPECT_DOUBLE_EQ(controller->AverageRpm(50, tenth, true), 0.0);
    EXPECT_DOUBLE_EQ(controller->JoinNewestRpm(10, tenth), 120.0);
    EXPECT_DOUBLE_EQ(controller->RevolutionsFromCounts(125), 2.5);
}

TEST_F(ControllerFixture, SpeedFromCounts)
{
    Make();
    auto pulsesPerDistance = factory.Get<double>("SpeedoPulsePerDist");
    EXPECT_DOUBLE_EQ(controller->SpeedFromCounts(36, {1, 0}), 36.0);
    EXPECT_DOUBLE_EQ(controller->SpeedFromCounts(18, {0, 500000000}), 36.0);
    EXPECT_DOUBLE_EQ(controller->SpeedFromCounts(36, {0, 0}), 0.0);
    for (double setting : {0.0, -3600.0}) {
        pulsesPerDistance->Write(setting);
        EXPECT_DOUBLE_EQ(controller->SpeedFromCounts(36, {1, 0}), 0.0);
    }
    // The smoother averages the last 10 values.
    for (int i = 1; i <= 12; ++i)
        controller->SmoothRate(i);
    EXPECT_DOUBLE_EQ(controller->SmoothRate(13), (4 + 13) / 2.0);
}

TEST_F(ControllerFixture, GuardsWriteNothingNonFinite)
{
    factory.Get<int>("TestPulsesPerRev")->Write(0);
    factory.Get<double>("SpeedoPulsePerDist")->Write(0.0);
    Make();
    EXPECT_DOUBLE_EQ(controller->RpmFromCounts(200, {1, 0}), 0.0);
    EXPECT_DOUBLE_EQ(controller->AverageRpm(200, {1, 0}, false), 0.0);
    EXPECT_DOUBLE_EQ(controller->RevolutionsFromCounts(200), 0.0);
    EXPECT_DOUBLE_EQ(controller->SpeedFromCounts(36, {1, 0}), 0.0);
    controller->RequestRestart();
    for (int step = 0; step < 20; ++step) {
        clock.Advance(100);
        Feedback(3);
        Speed(4);
    }
    controller->loopMode->Write(ExtendedLoopMode_Open);
    clock.Advance(100);
    Speed(4);
    EXPECT_DOUBLE_EQ(Percent(), 0.0);
    EXPECT_TRUE(AllWrittenFinite());
}

TEST(ScalePercent, LowToHigh)
{
    EXPECT_EQ(Controller::ScalePercent(0, 20, 80), 0u);
    EXPECT_EQ(Controller::ScalePercent(50, 20, 80), 50u);
    EXPECT_EQ(Controller::ScalePercent(100, 20, 80), 80u);
}

TEST(RollingAverage, KeepsTheLastCapacityValues)
{
    RollingAverage average;
    average.SetCapacity(5);
    EXPECT_DOUBLE_EQ(average.Average(), 0.0);
    for (int value = 1; value <= 7; ++value)
        average.Add(value);
    EXPECT_DOUBLE_EQ(average.Average(), 5.0); // 3..7
    EXPECT_EQ(average.Count(), 5);
    average.Reset();
    average.Add(2);
    EXPECT_DOUBLE_EQ(average.Average(), 2.0);
    average.SetCapacity(0);
    average.Add(1); // nowhere to store: ignored
    EXPECT_DOUBLE_EQ(average.Average(), 0.0);
}

TEST(TimedSampleWindow, KeepsTheWindowAndTheNewestSample)
{
    TimedSampleWindow window(1.0);
    EXPECT_DOUBLE_EQ(window.Average(), 0.0);
    window.Add(10, {0, 400000000});
    window.Add(20, {0, 400000000});
    EXPECT_DOUBLE_EQ(window.Average(), 30 / 0.8);
    window.Add(30, {0, 400000000}); // 1.2 s: the oldest goes
    EXPECT_EQ(window.Size(), 2u);
    EXPECT_DOUBLE_EQ(window.Average(), 50 / 0.8);
    window.Add(90, {3, 0}); // longer than the window alone: kept, the rest goes
    EXPECT_EQ(window.Size(), 1u);
    EXPECT_DOUBLE_EQ(window.Average(), 30.0);
    window.SetWindow(5.0);
    window.Add(10, {1, 0});
    window.SetWindow(1.5); // smaller: prunes at once
    EXPECT_EQ(window.Size(), 1u);
    EXPECT_DOUBLE_EQ(window.Average(), 10.0);
    window.Clear();
    EXPECT_EQ(window.Size(), 0u);
    EXPECT_DOUBLE_EQ(window.Average(), 0.0);
    window.Add(5, {0, 0});
    EXPECT_DOUBLE_EQ(window.Average(), 0.0);
}

TEST(UsageTotals, ElapsedTimeAddersAndReset)
{
    UsageTotalsGroup<4> group;
    timespec last{10, 900000000};
    last = group.AddElapsedTime(1, UsageTotals::OpenLoop, {12, 100000000}, last);
    EXPECT_EQ(last.tv_sec, 12);
    last = group.AddElapsedTime(1, UsageTotals::OpenLoop, {11, 600000000}, last); // |now - last|
    EXPECT_EQ(group.blocks[1].openLoopTime.tv_sec, 1);
    EXPECT_EQ(group.blocks[1].openLoopTime.tv_nsec, 700000000);
    EXPECT_EQ(group.blocks[1].closedLoopTime.tv_sec, 0);
    group.AddElapsedTime(3, UsageTotals::Manual, {5, 0}, {2, 0});
    group.AddUnloadTime({9, 0}, {1, 500000000});
    group.blocks[0].material = 20.0;
    EXPECT_EQ(group.blocks[3].manualTime.tv_sec, 3);
    EXPECT_EQ(group.unloadTime.tv_sec, 7);
    EXPECT_EQ(group.unloadTime.tv_nsec, 500000000);
    EXPECT_THROW(group.AddElapsedTime(4, UsageTotals::Manual, {5, 0}, {2, 0}), std::out_of_range);
    group.Reset();
    EXPECT_EQ(group.blocks[1].openLoopTime.tv_nsec, 0);
    EXPECT_EQ(group.blocks[3].manualTime.tv_sec, 0);
    EXPECT_EQ(group.unloadTime.tv_sec, 0);
    EXPECT_DOUBLE_EQ(group.blocks[0].material, 0.0);
}

} // namespace
