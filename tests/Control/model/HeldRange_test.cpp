#include "Control/model/HeldRange.h"
#include "Control/model/SettingRange.h"
#include "support/LogCapture.h"
#include "support/NamedCase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <syslog.h>
#include <vector>

// The one range holder of duties, percentages, set points and calibrations: what each
// value is held at, and which line it logs. A duty's range logs once until a value
// within it comes again, however the value moves outside; a setting's range logs each
// new value out of range once.
namespace held_range {

using coredata::test::CaseName;
using coredata::test::LogCapture;
using coredata::test::NamedCase;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

enum class Way { HoldInt, HoldDouble, Check };

struct Write {
    Way way;
    double value;
    double held; // what Hold and Held give
    const char* line; // the line logged, or null for none
};

struct Writes {
    bool duty; // HeldRange::Duty("duty item"), else SettingRange::For("SettingItem", limits)
    HeldRange::Limits limits;
    std::vector<Write> writes;
};

const NamedCase<Writes> Runs[] = {
    {"DutyLogsOnceUntilBackInRange",
     {true,
      {},
      {{Way::HoldInt, 150, 100, "duty item: 150 % is outside 0 to 100 %, held at 100 %"},
       {Way::HoldInt, 160, 100, nullptr},
       {Way::HoldInt, -5, 0, nullptr},
       {Way::HoldInt, 100, 100, nullptr},
       {Way::HoldInt, -5, 0, "duty item: -5 % is outside 0 to 100 %, held at 0 %"}}}},
    {"PercentNotANumberIsHeldAtZero",
     {true,
      {},
      {{Way::HoldDouble, NaN, 0, "duty item: nan % is outside 0 to 100 %, held at 0 %"},
       {Way::HoldDouble, 100.5, 100, nullptr},
       {Way::HoldDouble, 0.0, 0, nullptr},
       {Way::HoldDouble, 100.5, 100, "duty item: 100.5 % is outside 0 to 100 %, held at 100 %"}}}},
    {"SettingLogsEachValueOutOfRange",
     {false,
      SettingRange::Amount,
      {{Way::Check, -7, 0, "SettingItem: -7 is outside 0 to 1e+06, held at 0"},
       {Way::Check, -7, 0, nullptr},
       {Way::Check, 2e6, 1e6, "SettingItem: 2e+06 is outside 0 to 1e+06, held at 1e+06"},
       {Way::Check, 5, 5, nullptr},
       {Way::Check, 2e6, 1e6, "SettingItem: 2e+06 is outside 0 to 1e+06, held at 1e+06"},
       {Way::Check, NaN, 0, "SettingItem: nan is outside 0 to 1e+06, held at 0"},
       {Way::Check, NaN, 0, nullptr}}}},
    // An infinity is no amount: refused as NaN is, not taken for the range's top.
    {"SettingNotFiniteIsHeldAtZero",
     {false,
      SettingRange::Amount,
      {{Way::Check, Infinity, 0, "SettingItem: inf is outside 0 to 1e+06, held at 0"},
       {Way::Check, 1e308, 1e6, "SettingItem: 1e+308 is outside 0 to 1e+06, held at 1e+06"},
       {Way::Check, -Infinity, 0, "SettingItem: -inf is outside 0 to 1e+06, held at 0"}}}},
    {"UnboundedSettingNotFiniteIsHeldAtZero",
     {false,
      SettingRange::Gain,
      {{Way::Check, Infinity, 0, "SettingItem: inf is outside 0 or more, held at 0"},
       {Way::Check, 3e9, HeldRange::Unbounded, "SettingItem: 3e+09 is outside 0 or more, held at 2.14748e+09"}}}},
    {"PercentInfinityIsHeldAtZero",
     {true,
      {},
      {{Way::HoldDouble, Infinity, 0, "duty item: inf % is outside 0 to 100 %, held at 0 %"}}}},
    {"SettingBelowOneIsHeldAtZero",
     {false,
      SettingRange::Positive,
      {{Way::Check, 0, 0, "SettingItem: 0 is outside 1 or more, held at 0"},
       {Way::Check, 1, 1, nullptr},
       {Way::Check, -2e9, 0, "SettingItem: -2e+09 is outside 1 or more, held at 0"}}}},
};

class HeldRangeRun : public ::testing::TestWithParam<NamedCase<Writes>> {};

TEST_P(HeldRangeRun, EachValueIsHeldAndLoggedAsItsRangeSays)
{
    const Writes& run = GetParam().value;
    LogCapture log;
    HeldRange duty = HeldRange::Duty("duty item");
    const std::shared_ptr<HeldRange> setting = run.duty ? nullptr : SettingRange::For("SettingItem", run.limits);
    HeldRange& range = run.duty ? duty : *setting;
    for (const Write& write : run.writes) {
        SCOPED_TRACE(write.value);
        log.Clear();
        double held = 0.0;
        if (write.way == Way::HoldInt)
            held = range.Hold(static_cast<int>(write.value));
        else if (write.way == Way::HoldDouble)
            held = range.Hold(write.value);
        else {
            range.Check(write.value);
            held = range.Held(write.value);
        }
        EXPECT_EQ(held, write.held);
        const std::vector<std::string> expected =
            write.line == nullptr ? std::vector<std::string>{} : std::vector<std::string>{write.line};
        EXPECT_EQ(log.Texts(LOG_ERR), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, HeldRangeRun, ::testing::ValuesIn(Runs), CaseName());

TEST(SettingRangeFor, ReadersOfOneItemShareItsLogAndItsRange)
{
    LogCapture log;
    const auto first = SettingRange::For("SharedSetting", SettingRange::Gain);
    const auto second = SettingRange::For("SharedSetting", SettingRange::Gain);
    EXPECT_EQ(first, second);
    first->Check(-1);
    second->Check(-1);
    EXPECT_EQ(log.Texts(LOG_ERR), std::vector<std::string>{"SharedSetting: -1 is outside 0 or more, held at 0"});
    // One item in two ranges is a fault of the tables that name it.
    EXPECT_THROW(SettingRange::For("SharedSetting", SettingRange::Amount), std::logic_error);
}

} // namespace held_range
