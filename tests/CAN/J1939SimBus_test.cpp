/*
 * Runs the cansend-sim tool against the simulated bus sim:can1 and checks that a J1939 reader,
 * listening on a LinCAN for that bus, decodes the frames into items. Each wait dispatches the
 * fixture's event loop, and that is where frames from the bus reach the reader's processor.
 */
#include "CAN/J1939Reader.h"
#include "CAN/LinCAN.h"
#include "CoreData/LocalFactory.h"

#include "SimBusFixture.h"
#include "support/LocalTestFactory.h"
#include "support/Process.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using coredata::test::BuiltProgram;
using coredata::test::RunProcess;
using coredata::test::WaitUntil;

class J1939SimBus : public cantest::SimBusTest {};

// Keeps every frame the processor offers it.
struct SeenFrames : MessageMapping {
    void HandleMessage(const CanMessage& frame) override { frames.push_back(frame); }
    std::vector<CanMessage> frames;
};

TEST_F(J1939SimBus, SpeedFrameSentByTheToolReachesTheSpeedItem)
{
    coredata::test::LocalTestFactory factory;
    factory.Declare<bool>("FatalSystemError", false);
    factory.Declare<int>("Config_SpdType", 2);
    auto speed = CoreData::LocalFactory::GetDatum<CoreData::Timestamped<int>>("J1939_WSpeed", false);

    auto bus = std::make_shared<LinCAN>("sim:can1");
    J1939Reader reader = J1939Reader::Start(bus, {});
    // Identifier 0x18FEF100 is group number 0xFEF1 (65265) from source 0; the third payload byte,
    // 0x12, is the speed, 18.
    auto result = RunProcess({BuiltProgram("tools/cansend-sim"), "sim:can1", "18FEF100#00A0120000000000"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(WaitUntil([&] {
        m_Loop.dispatch();
        return speed->Read().value == 18;
    }));
    EXPECT_NE(speed->Read().stamp.tv_sec + speed->Read().stamp.tv_nsec, 0); // the bus's read time
}

TEST_F(J1939SimBus, ShortGearFrameSentByTheToolIsNoReverseGear)
{
    coredata::test::LocalTestFactory factory;
    factory.Declare<bool>("FatalSystemError", false);
    auto gear = factory.Declare<bool>("J1939_Gear", false);
    auto bus = std::make_shared<LinCAN>("sim:can1");
    J1939Reader reader = J1939Reader::Start(bus, {});
    // Added as an extra mapping so the test knows the short frame reached the processor before it
    // checks that the gear stayed off.
    auto seen = std::make_shared<SeenFrames>();
    reader.processor->AddMapping(seen);

    // Three bytes: the gear byte is missing, and the zero behind the bytes is reverse.
    auto result = RunProcess({BuiltProgram("tools/cansend-sim"), "sim:can1", "18F00503#FFFFFF"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    ASSERT_TRUE(WaitUntil([&] {
        m_Loop.dispatch();
        return seen->frames.size() == 1;
    }));
    EXPECT_EQ(seen->frames.front().m_Length, 3);
    EXPECT_FALSE(gear->Read());

    // The fourth byte, 0x7C (124), is a reverse gear, so the full frame sets the gear item.
    result = RunProcess({BuiltProgram("tools/cansend-sim"), "sim:can1", "18F00503#FFFFFF7C"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(WaitUntil([&] {
        m_Loop.dispatch();
        return gear->Read();
    }));
}

} // namespace
