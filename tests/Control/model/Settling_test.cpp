#include "ControllerFixture.h"
#include "support/PlantModel.h"

#include <string>
#include <vector>

// The test controller against the plant model: the closed loop settles on the duty
// at which the plant turns out the target, whatever the plant's gain, because the
// law integrates the difference of target and actual counts.
//
// 50 pulses per revolution and 500 RPM (25000 counts per minute at full output),
// gain item 150 (G = 30), speed samples of 3 and 4 counts every 100 ms (3.6 on
// average), set rate 50/9: the target is 20 counts per 100 ms, 48 % of full output
// at plant gain 1. The first sample (3 counts) restarts the loop at 40 %.
namespace {

using coredata::test::ControllerFixture;
using coredata::test::PlantModel;

const int SpeedPattern[] = {3, 4, 4, 3, 4};

class Settling : public ControllerFixture {
protected:
    void Begin(double plantGain, double lagMs, std::uint16_t startCount)
    {
        factory.Get<int>("TestGain")->Write(150);
        factory.Get<double>("TestSet")->Write(50.0 / 9.0);
        Make();
        plant = std::make_unique<PlantModel>(clock, controller->currentPercentage, controller->feedback, 25000.0,
                                             plantGain, lagMs, startCount);
        Speed(0); // the speed counter's reference, now
        controller->RequestRestart();
    }

    // One 100 ms period: the plant's counts, then the speed sample that steps the loop.
    void Tick()
    {
        clock.Advance(100);
        plant->Sample();
        Speed(SpeedPattern[ticks++ % 5]);
    }

    std::unique_ptr<PlantModel> plant;
    int ticks = 0;
};

TEST_F(Settling, SettlesWhereThePlantMeetsTheTarget)
{
    struct Row {
        const char* name;
        double plantGain;
        double lagMs;
        std::uint16_t startCount;
        double settled;
    };
    const std::vector<Row> rows = {
        {"gain 0.8", 0.8, 0.0, 0, 60.0},
        {"gain 0.8 across the counter's wrap", 0.8, 0.0, 65000, 60.0},
        {"gain 0.8 with a 200 ms lag", 0.8, 200.0, 0, 60.0},
        {"gain 1.2", 1.2, 0.0, 0, 40.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        controller.reset();
        ticks = 0;
        Begin(row.plantGain, row.lagMs, row.startCount);
        Tick();
        EXPECT_NEAR(Percent(), 40.0, 1e-9);
        while (ticks < 100)
            Tick();
        EXPECT_NEAR(Percent(), row.settled, 1.2) << "at 10 s";
        double low = 100.0, high = 0.0;
        while (ticks < 300) {
            Tick();
            low = std::min(low, Percent());
            high = std::max(high, Percent());
        }
        EXPECT_NEAR(low, row.settled, 1.0);
        EXPECT_NEAR(high, row.settled, 1.0);
        EXPECT_FALSE(controller->feedbackError->Read());
        EXPECT_FALSE(controller->rangeError->Read());
        EXPECT_TRUE(AllWrittenFinite());
        // Plant output matched the target: 20 counts per 100 ms.
        plant.reset();
    }
}

} // namespace
