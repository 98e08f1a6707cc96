#include "Control/model/CounterCheck.h"

#include "CoreData/DiscreteDatum.h"
#include "CoreData/TimeFunctions.h"
#include "support/LogCapture.h"
#include "support/NamedCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <syslog.h>
#include <vector>

// A module's counter, frame by frame, through its check: what is taken of each step,
// which lines say what is not, and which frames came late. The motor turns at most
// 25000 counts a minute (the auger's 500 RPM at 50 pulses), some 42 counts in the
// modules' 100 ms.
namespace {

using coredata::test::LogCapture;
using coredata::test::NamedCase;

constexpr std::uint32_t MaxCountsPerMinute = 25000;

struct Frame {
    int counter;
    // Microseconds after the frame before.
    std::int64_t afterUs;
    // The module's node mapping saw its boot-up just before this frame.
    bool bootUp = false;
};

using Frames = std::vector<Frame>;

// `n` frames `periodMs` apart, each `counts` on from the one before, the first after
// `firstAfterUs`, from `from` on.
Frames Steady(int& from, int n, int counts, std::int64_t periodMs = 100, std::int64_t firstAfterUs = -1)
{
    Frames frames;
    for (int i = 0; i < n; ++i) {
        from += counts;
        frames.push_back({from, i == 0 && firstAfterUs >= 0 ? firstAfterUs : periodMs * 1000});
    }
    return frames;
}

Frames operator+(Frames a, const Frames& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every 100 ms with 20 counts for 2 s; then the bus holds the frames for `heldMs` and lets
// them through `apartUs` apart (1 to 10 ms, drawn in turn, where 0), each with its
// period's counts; then on time again for a second.
Frames HeldBack(std::int64_t heldMs, std::int64_t apartUs, int counts = 20)
{
    static const std::int64_t apartMs[] = {1, 4, 7, 10, 2, 5, 8, 3, 6, 9};
    int counter = 1000;
    Frames frames = Frames{{counter, 0}} + Steady(counter, 20, counts);
    const auto held = static_cast<int>(heldMs / 100);
    std::int64_t passed = 0;
    for (int i = 0; i < held; ++i) {
        counter += counts;
        const std::int64_t after = i == 0 ? heldMs * 1000 : apartUs > 0 ? apartUs : apartMs[i % 10] * 1000;
        passed += i == 0 ? 0 : after;
        frames.push_back({counter, after});
    }
    // The next frame on time, from the module's next period on.
    return frames + Steady(counter, 10, counts, 100, std::max<std::int64_t>(100000 - passed % 100000, 1000));
}

// Every 100 ms with 20 counts for 40 s, each frame 0 to 300 ms late (a fixed draw), in the
// order sent and at least 10 ms behind the one before (so that a late frame holds back
// those after it and they come bunched, 10 ms apart), one in five lost (the next carries
// its counts).
Frames LateBunchedLost()
{
    std::mt19937 random(100);
    Frames frames{{0, 0}};
    int counter = 0;
    std::int64_t arrivedUs = 0;
    for (std::int64_t k = 1; k <= 400; ++k) {
        counter += 20;
        const bool lost = random() % 5 == 0 && k < 400;
        const auto lateUs = static_cast<std::int64_t>(random() % 301) * 1000;
        if (lost)
            continue;
        const std::int64_t arrives = std::max(k * 100000 + lateUs, arrivedUs + 10000);
        frames.push_back({counter, arrives - arrivedUs});
        arrivedUs = arrives;
    }
    return frames;
}

struct Row {
    Frames frames;
    // The counts taken over every step, the lines that say a step is more than the motor
    // turns, the lines that say the module started up, and how many frames came late (-1:
    // not looked at).
    int taken;
    std::size_t beyondLines = 0;
    std::size_t startLines = 0;
    int late = 0;
    // The frame period learnt at the end, in milliseconds, within a fifth (the lower median
    // of frames that come late by various times is a little short of it; 0: not looked at).
    std::int64_t periodMs = 0;
};

const NamedCase<Row> Rows[] = {
    // The frame before the newest, sent once more 2 ms after it, is stale: no step back and
    // forth that books the counts between the two twice.
    {"StaleFrameAfterTheNewest", {{{100, 0}, {120, 100000}, {100, 2000}, {140, 100000}}, 40}},
    {"StaleFramesTwiceInARow", {{{100, 0}, {120, 100000}, {140, 100000}, {120, 1000}, {100, 1000}, {160, 98000}}, 60}},
    // Frames held back, then let through together: each has its period's counts, however
    // long the hold and however close behind each other they come; the run is judged over
    // the time since the frame before the gap.
    {"Held2sLetThrough1To10msApart", {HeldBack(2000, 0), 20 * (20 + 20 + 10), 0, 0, 20, 100}},
    {"Held4sLetThrough1To10msApart", {HeldBack(4000, 0), 20 * (20 + 40 + 10), 0, 0, 40, 100}},
    {"Held4sAtFullSpeed", {HeldBack(4000, 0, 41), 41 * (20 + 40 + 10), 0, 0, 40, 100}},
    {"Held3sReadBackToBack", {HeldBack(3000, 1), 20 * (20 + 30 + 10), 0, 0, 30, 100}},
    // Frames late by up to three periods, bunched 10 ms apart behind a late one, some lost:
    // none is more than the motor turns, and the frame period stays the module's.
    {"LateBunchedLost", {LateBunchedLost(), 20 * 400, 0, 0, -1, 100}},
    {"OneFrameLate60ms", {{{0, 0}, {20, 100000}, {40, 100000}, {60, 160000}, {80, 40000}, {100, 100000}}, 100, 0, 0, 1}},
    // A counter that jumps for real, or steps back beyond what the motor turns in a few
    // frame periods, is no motion: its step is not booked, and said.
    {"JumpOf10000", {{{0, 0}, {20, 100000}, {10020, 100000}, {10040, 100000}}, 40, 1}},
    {"StepBackThatStays", {{{5000, 0}, {5020, 100000}, {4000, 100000}, {4020, 100000}, {4040, 100000}}, 60, 1}},
    // A module that restarts without its boot-up seen, its counter far from where it was
    // (its first frame ends a silence: it came late, as far as the check can tell).
    {"RestartWithoutBootUp", {{{5869, 0}, {5889, 100000}, {0, 2000000}, {20, 100000}}, 40, 1, 0, 1}},
    // One whose boot-up was seen: the step over it is not booked, whatever its size, and
    // a step back is no stale frame.
    {"RestartWithBootUp", {{{500, 0}, {520, 100000}, {0, 1000000, true}, {20, 100000}}, 40, 0, 1, 1}},
    {"RestartWithBootUpJustBehind", {{{500, 0}, {520, 100000}, {510, 1000000, true}, {530, 100000}}, 40, 0, 1, 1}},
    {"Wrap", {{{65530, 0}, {14, 100000}, {34, 100000}}, 40}},
    {"RepeatedCounter", {{{100, 0}, {120, 100000}, {120, 100000}, {140, 100000}}, 40}},
    // A frame period of a few milliseconds, or of a second, is learnt from the start (the
    // first interval of a second, before any is known, is a gap: its frame came late).
    {"FramesEvery5ms", {[] {
                            int counter = 0;
                            return Frames{{0, 0}} + Steady(counter, 40, 1, 5);
                        }(),
                        40, 0, 0, 0, 5}},
    {"FramesEvery1s", {[] {
                           int counter = 0;
                           return Frames{{0, 0}} + Steady(counter, 10, 200, 1000);
                       }(),
                       2000, 0, 0, 1, 1000}},
};

class CounterRow : public ::testing::TestWithParam<NamedCase<Row>> {};

TEST_P(CounterRow, TakesEachCountOnce)
{
    const Row& row = GetParam().value;
    LogCapture log;
    auto startUps = CoreData::DiscreteDatum<int>::Create();
    startUps->Write(0);
    CounterCheck check("TestFeedbackCounts", startUps);
    std::int64_t now = 3600LL * 1000000000LL;
    int taken = 0;
    int late = 0;
    for (const Frame& frame : row.frames) {
        now += frame.afterUs * 1000;
        if (frame.bootUp)
            startUps->Write(startUps->Read() + 1);
        if (!check.Take(CounterCheck::Sample{static_cast<std::uint16_t>(frame.counter), NanosecondsToTimespec(now)}))
            continue;
        taken += check.Judge(MaxCountsPerMinute).value;
        late += check.Late();
        check.Advance();
    }
    std::size_t beyond = 0, started = 0;
    for (const std::string& text : log.Texts(LOG_WARNING))
        beyond += text.find("is more than the motor turns; not booked") != std::string::npos;
    for (const std::string& text : log.Texts(LOG_NOTICE))
        started += text.find("the module started up") != std::string::npos;
    EXPECT_EQ(taken, row.taken) << "counts taken";
    EXPECT_EQ(beyond, row.beyondLines) << "lines of a step more than the motor turns";
    EXPECT_EQ(started, row.startLines) << "lines of a start-up";
    if (row.late >= 0) {
        EXPECT_EQ(late, row.late) << "frames that came late";
    }
    if (row.periodMs > 0) {
        EXPECT_NEAR(static_cast<double>(check.FramePeriodNs()), static_cast<double>(row.periodMs) * 1e6,
                    static_cast<double>(row.periodMs) * 0.2e6)
            << "frame period";
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, CounterRow, ::testing::ValuesIn(Rows), coredata::test::CaseName());

} // namespace
