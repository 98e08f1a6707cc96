#include "Control/speed/SpeedHistory.h"

#include "CoreData/TimeFunctions.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The speed window of the restarts, sample by sample: the newest samples that hold
// enough counts over the source's least span (or span the longest), what a short
// history holds for sure, and a ring that neither grows nor forgets the newest.
namespace speed_history {
namespace {

constexpr std::int64_t Ms = 1000000;

struct Expect {
    int counts;
    std::int64_t spanMs;
    SpeedWindow::State state;
};

void Check(const SpeedHistory& history, const Expect& expect)
{
    const SpeedWindow window = history.Window();
    EXPECT_EQ(window.counts, expect.counts);
    EXPECT_EQ(TimespecToNanoseconds(window.span), expect.spanMs * Ms);
    EXPECT_EQ(window.state, expect.state);
}

struct Row {
    const char* name;
    std::int64_t leastMs;
    bool fromWholeCount;
    std::vector<std::pair<int, std::int64_t>> samples; // counts, ms
    Expect window;
};

const Row Rows[] = {
    // The wheel speed: enough counts make a window, however short.
    {"wheel speed, one sample of enough counts", 0, false, {{11, 100}}, {11, 100, SpeedWindow::Settled}},
    {"wheel speed, the newest samples that hold enough", 0, false, {{4, 100}, {6, 160}, {2, 40}, {4, 100}}, {12, 300, SpeedWindow::Settled}},
    // Short: a count less over its time, or all it holds from a whole count.
    {"wheel speed, too few counts yet", 0, false, {{4, 55}, {4, 100}}, {7, 155, SpeedWindow::Short}},
    {"wheel speed from its reference", 0, true, {{4, 55}, {4, 100}}, {8, 155, SpeedWindow::Short}},
    // The hub: a second as well, and over no less than a second while short.
    {"hub, a second of enough counts", 1000, false, {{4, 100}, {4, 100}, {4, 100}, {4, 100}, {4, 100}, {4, 100}, {4, 100}, {4, 100}, {4, 100}, {4, 100}, {4, 100}}, {40, 1000, SpeedWindow::Settled}},
    {"hub, enough counts in less than a second", 1000, false, {{6, 100}, {6, 100}}, {11, 1000, SpeedWindow::Short}},
    // A sparse hub: a pulse now and then, settled once the window spans the longest.
    {"sparse hub, 3 s", 1000, false, {{1, 1000}, {1, 1000}, {1, 1000}}, {2, 3000, SpeedWindow::Short}},
    {"sparse hub, 4.5 s", 1000, false, {{1, 500}, {1, 1000}, {1, 1000}, {1, 1000}, {1, 1000}}, {4, 4000, SpeedWindow::Settled}},
    // No window holds more than a 16-bit sample.
    {"counts of more than 16 bits", 0, false, {{40000, 100}, {40000, 100}}, {40000, 100, SpeedWindow::Settled}},
    // A window reaches back no further than the truck slowed down: braking on a sparse
    // hub, a second at 20 counts a second, then one at 3 (the newest second: short again,
    // a count less); without a least span, from 40 to 10 counts a second (not the newest
    // 10 counts, 25 a second). Speeding up, it reaches back as ever: it gives less than
    // the speed of now, never more.
    {"sparse hub after braking", 1000, false,
     {{2, 100}, {2, 100}, {2, 100}, {2, 100}, {2, 100}, {2, 100}, {2, 100}, {2, 100}, {2, 100}, {2, 100},
      {0, 100}, {1, 100}, {0, 100}, {0, 100}, {1, 100}, {0, 100}, {0, 100}, {0, 100}, {1, 100}, {0, 100}},
     {2, 1000, SpeedWindow::Short}},
    {"no least span, slowing down", 0, false,
     {{4, 100}, {4, 100}, {4, 100}, {4, 100}, {4, 100}, {4, 100}, {4, 100}, {4, 100}, {4, 100}, {4, 100},
      {1, 100}, {1, 100}},
     {1, 200, SpeedWindow::Short}},
    {"no least span, speeding up", 0, false,
     {{1, 100}, {1, 100}, {1, 100}, {1, 100}, {1, 100}, {1, 100}, {1, 100}, {1, 100}, {1, 100}, {1, 100},
      {4, 100}, {4, 100}},
     {10, 400, SpeedWindow::Settled}},
    // No change where the counts are one more or less than the speed gives (the counter's
    // pulses fall between its samples), nor where a frame of the hub came late.
    {"hub at a steady speed, frames late", 1000, false,
     {{2, 100}, {1, 60}, {4, 140}, {2, 100}, {2, 100}, {3, 100}, {1, 100}, {2, 100}, {2, 100}, {2, 100},
      {2, 100}, {1, 40}, {3, 160}},
     {20, 1000, SpeedWindow::Settled}},
};

class Window : public ::testing::TestWithParam<Row> {};

TEST_P(Window, HoldsTheNewestSamplesThatAreTrue)
{
    const Row& row = GetParam();
    SpeedHistory history;
    history.SetLeastSpan(row.leastMs * Ms);
    history.Clear(row.fromWholeCount);
    for (const auto& [counts, ms] : row.samples)
        history.Add(counts, ms * Ms);
    Check(history, row.window);
}

INSTANTIATE_TEST_SUITE_P(Rows, Window, ::testing::ValuesIn(Rows), [](const ::testing::TestParamInfo<Row>& info) {
    std::string name;
    for (const char* c = info.param.name; *c != '\0'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

TEST(SpeedHistory, EmptyGivesNoSpeedAndAClearStartsAfresh)
{
    SpeedHistory history;
    history.SetLeastSpan(1000 * Ms);
    Check(history, {0, 1000, SpeedWindow::Short});
    for (int i = 0; i < 20; ++i)
        history.Add(4, 100 * Ms);
    Check(history, {40, 1000, SpeedWindow::Settled});
    history.Clear();
    history.Add(4, 100 * Ms);
    Check(history, {3, 1000, SpeedWindow::Short});
    // A sample of no time is none.
    history.Add(4, 0);
    Check(history, {3, 1000, SpeedWindow::Short});
}

// Samples of a few milliseconds (a hub that reports fast): a full ring is as much as the
// speedometer keeps, and settles the window; the newest samples stay in it.
TEST(SpeedHistory, AFullRingOfShortSamplesSettles)
{
    SpeedHistory history;
    history.SetLeastSpan(1000 * Ms);
    for (int i = 0; i < SpeedHistory::Entries + 5; ++i)
        history.Add(i % 2, 5 * Ms);
    const SpeedWindow window = history.Window();
    EXPECT_EQ(window.state, SpeedWindow::Settled);
    EXPECT_EQ(TimespecToNanoseconds(window.span), SpeedHistory::Entries * 5 * Ms);
    EXPECT_EQ(window.counts, SpeedHistory::Entries / 2);
}

} // namespace
} // namespace speed_history
