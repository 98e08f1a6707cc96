#include "CAN/J1939Reader.h"
#include "CAN/LinCAN.h"
#include "CoreData/LocalFactory.h"

#include "SimBusFixture.h"
#include "support/LocalTestFactory.h"
#include "support/Process.h"

#include <gtest/gtest.h>

namespace {

using coredata::test::BuiltProgram;
using coredata::test::RunProcess;
using coredata::test::WaitUntil;

class J1939SimBus : public cantest::SimBusTest {};

TEST_F(J1939SimBus, SpeedFrameSentByTheToolReachesTheSpeedItem)
{
    coredata::test::LocalTestFactory factory;
    factory.Declare<bool>("FatalSystemError", false);
    factory.Declare<int>("Config_SpdType", 2);
    auto speed = CoreData::LocalFactory::GetDatum<CoreData::Timestamped<int>>("J1939_WSpeed", false);

    auto bus = std::make_shared<LinCAN>("sim:can1");
    J1939Reader reader = J1939Reader::Start(bus);
    auto result = RunProcess({BuiltProgram("tools/cansend-sim"), "sim:can1", "18FEF100#00A0120000000000"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(WaitUntil([&] {
        m_Loop.dispatch();
        return speed->Read().value == 18;
    }));
    EXPECT_NE(speed->Read().stamp.tv_sec + speed->Read().stamp.tv_nsec, 0); // the bus's read time
}

} // namespace
