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

TEST_F(ControllerFixture, AverageRpmRing)
{
    Make();
    const timespec second{1, 0};
    EXPECT_DOUBLE_EQ(controller->AverageRpm(200, second, false), 240.0);
    EXPECT_DOUBLE_EQ(controller->AverageRpm(100, second, false), 180.0);
    // One zero sample is averaged in; the second in a row empties the ring.
    EXPECT_DOUBLE_EQ(controller->AverageRpm(0, second, false), 120.0);
    EXPECT_DOUBLE_EQ(controller->AverageRpm(0, second, false), 0.0);
    EXPECT_DOUBLE_EQ(controller->AverageRpm(50, {0, 250000000}, false), 240.0); // the ring starts afresh
    EXPECT_DOUBLE_EQ(controller->AverageRpm(50, second, true), 0.0);

    // The summed duration reaches 4 s: 0 instead of -1.
    for (int i = 0; i < 3; ++i)
        controller->AverageRpm(200, second, false);
    EXPECT_DOUBLE_EQ(controller->AverageRpm(200, second, false), 0.0);

    // The ring holds 10 samples and the counts are summed in 16 bits.
    controller->AverageRpm(0, second, true);
    for (int i = 0; i < 10; ++i)
        controller->AverageRpm(40000, {0, 100000000}, false);
    const double wrapped = Controller::ComputeRpm(static_cast<unsigned short>(400000), {1, 0}, 50);
    EXPECT_DOUBLE_EQ(controller->AverageRpm(40000, {0, 100000000}, false), wrapped);
    EXPECT_DOUBLE_EQ(controller->RevolutionsFromCounts(125), 2.5);

    // The oldest sample makes room for the newest: samples of 1 to 14 counts over
    // 100 ms each leave 5 to 14, 95 counts in 1 s.
    controller->AverageRpm(0, second, true);
    for (int counts = 1; counts <= 13; ++counts)
        controller->AverageRpm(counts, {0, 100000000}, false);
    EXPECT_DOUBLE_EQ(controller->AverageRpm(14, {0, 100000000}, false), Controller::ComputeRpm(95, {1, 0}, 50));

    // A zero between two non-zero samples is averaged in: only the second zero in a
    // row empties the ring.
    const timespec half{0, 500000000};
    controller->AverageRpm(0, second, true);
    controller->AverageRpm(50, half, false);
    EXPECT_DOUBLE_EQ(controller->AverageRpm(0, half, false), Controller::ComputeRpm(50, {1, 0}, 50));
    EXPECT_DOUBLE_EQ(controller->AverageRpm(70, half, false), Controller::ComputeRpm(120, {1, 500000000}, 50));
    EXPECT_DOUBLE_EQ(controller->AverageRpm(0, half, false), Controller::ComputeRpm(120, {2, 0}, 50));
    EXPECT_DOUBLE_EQ(controller->AverageRpm(0, half, false), 0.0);

    // After a reset the average covers the new samples only.
    controller->AverageRpm(0, second, true);
    EXPECT_DOUBLE_EQ(controller->AverageRpm(30, {0, 500000000}, false), Controller::ComputeRpm(30, {0, 500000000}, 50));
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
