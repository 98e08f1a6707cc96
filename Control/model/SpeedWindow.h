#pragma once

#include <ctime>

// The truck's speed over a stretch long enough to be true, which the speedometer gives
// the closed loops for their restarts in the process-local item "JumpStartSpeedoWindow",
// written with every speed sample before "JumpStartSpeedoCnts": the jump-start counts of
// its newest samples that measure the speed and the time they span. One short sample
// (a frame that reached the bus late and the next one on time) or a sparse one (a pulse
// in a sample of a slow hub) holds a count more or less than its time gives, far from
// the truck's speed; a second of samples, and enough counts, does not.
//
// Settled: the window spans enough time and holds enough counts to be true. Short: the
// speed is known only since a moment ago (the program's start, setting off from rest,
// the speed back after it was lost); the counts and the span are then what the samples
// since hold for sure (a count less, over no less than the time a window needs), so the
// speed they give is never above the truck's. None: no speedometer gives a window.
struct SpeedWindow {
    enum State { None, Short, Settled };

    static constexpr const char* ItemName = "JumpStartSpeedoWindow";
    // The period of the speed samples, the hub's frames and the engine's wheel speed
    // alike.
    static constexpr int SamplePeriodMs = 100;

    int counts = 0;
    timespec span{0, 0};
    State state = None;

    bool operator==(const SpeedWindow& other) const
    {
        return counts == other.counts && span.tv_sec == other.span.tv_sec && span.tv_nsec == other.span.tv_nsec &&
               state == other.state;
    }
    bool operator!=(const SpeedWindow& other) const { return !(*this == other); }
};
