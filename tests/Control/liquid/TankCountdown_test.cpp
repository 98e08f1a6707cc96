/*
 * Tests TankCountdown, which gathers litres with Add and reports with Due whether any are pending.
 * CountDown or CountDownShared then writes the tank down; the shared path logs a mutex being
 * obtained and freed around the write. Both paths clamp at 0, write 0 over a remaining value that
 * is not finite, and clear the pending litres.
 */
#include "Control/liquid/TankCountdown.h"
#include "CoreData/DiscreteDatum.h"
#include "support/LogCapture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <syslog.h>
#include <vector>

// The countdown of a liquid tank by the litres pumped since the last one: never
// below 0, never a value that is not a number.
namespace {

using coredata::test::LogCapture;

TEST(TankCountdown, SubtractsAndStopsAtEmpty)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Row {
        double remaining;
        double pending;
        double written;
    };
    // Each row holds remaining, pending and the value written: 10 - 2.5 is 7.5, while an overdraw
    // or an exact draw gives 0.
    for (const Row& row : std::vector<Row>{{2.0, 3.5, 0.0},
                                           {5.0, 7.5, 0.0},
                                           {10.0, 2.5, 7.5},
                                           {3.0, 3.0, 0.0},
                                           {nan, 1.0, 0.0},
                                           {infinity, 1.0, 0.0}}) {
        SCOPED_TRACE(row.remaining);
        // Each row runs through both paths, each with a fresh countdown and tank.
        for (bool shared : {false, true}) {
            TankCountdown countdown("prewet");
            auto tank = CoreData::DiscreteDatum<double>::Create();
            tank->Write(row.remaining);
            countdown.Add(row.pending);
            ASSERT_TRUE(countdown.Due());
            if (shared)
                countdown.CountDownShared(*tank);
            else
                countdown.CountDown(*tank);
            EXPECT_EQ(row.written, tank->Read());
            EXPECT_EQ(0.0, countdown.Pending());
        }
    }
}

TEST(TankCountdown, SharedTankNoticesAndDroppedLitres)
{
    LogCapture log;
    TankCountdown countdown("direct");
    auto tank = CoreData::DiscreteDatum<double>::Create();
    tank->Write(10.0);
    // With nothing pending, Due is false and nothing is logged.
    EXPECT_FALSE(countdown.Due()); // nothing pending, nothing logged
    countdown.Add(1.5);
    countdown.CountDownShared(*tank);
    EXPECT_EQ(8.5, tank->Read());
    EXPECT_EQ((std::vector<std::string>{"Mutex obtained direct", "Mutex freed direct"}), log.Texts(LOG_NOTICE));

    countdown.Add(std::numeric_limits<double>::quiet_NaN());
    // The 2.0 added after the NaN is dropped with it: Due turns false, pending goes to 0, one
    // error is logged and the tank keeps 8.5. A second Due logs nothing more.
    countdown.Add(2.0);
    EXPECT_FALSE(countdown.Due());
    EXPECT_EQ(0.0, countdown.Pending());
    EXPECT_EQ(1u, log.Texts(LOG_ERR).size());
    EXPECT_FALSE(countdown.Due());
    EXPECT_EQ(1u, log.Texts(LOG_ERR).size());
    EXPECT_EQ(8.5, tank->Read());
}

} // namespace
