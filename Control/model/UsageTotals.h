#pragma once

#include "CoreData/DataLoggingModeTotals.h"

#include <array>
#include <cstddef>
#include <ctime>

// One block of the totals a flow controller books for the data-logging record:
// three quantities (material, distance and one the controller defines) and the
// time spent in each loop mode.
struct UsageTotals {
    enum Timespan { ClosedLoop, OpenLoop, Manual };

    double material = 0.0;
    double distance = 0.0;
    double thirdQuantity = 0.0;
    timespec closedLoopTime{0, 0};
    timespec openLoopTime{0, 0};
    timespec manualTime{0, 0};

    // All three quantities and all three timespans to zero.
    void Reset();

    // The material and the three timespans into a usage block of the record.
    void FillModes(CoreData::DataLoggingModeTotals& modes) const;

    timespec& Time(Timespan which);

    // The timespan that a loop mode (ExtendedLoopMode) books its time to: closed,
    // open or manual loop; false for any other mode.
    static bool TimespanOf(int mode, Timespan& which);

    // Adds |now - last| to the chosen timespan and returns now, which the caller
    // keeps as its new last time.
    timespec AddElapsedTime(Timespan which, const timespec& now, const timespec& last);

    // The same adder for any timespan (the unload time of a group).
    static timespec AddElapsedTime(timespec& span, const timespec& now, const timespec& last);
};

// A controller's group of blocks followed by its unload time: the auger keeps 4
// blocks, prewet and direct 3, dust control and herbicide 1.
template <std::size_t Blocks>
struct UsageTotalsGroup {
    std::array<UsageTotals, Blocks> blocks{};
    timespec unloadTime{0, 0};

    void Reset()
    {
        for (UsageTotals& block : blocks)
            block.Reset();
        unloadTime = timespec{0, 0};
    }

    timespec AddElapsedTime(std::size_t block, UsageTotals::Timespan which, const timespec& now, const timespec& last)
    {
        return blocks.at(block).AddElapsedTime(which, now, last);
    }

    timespec AddUnloadTime(const timespec& now, const timespec& last)
    {
        return UsageTotals::AddElapsedTime(unloadTime, now, last);
    }
};
