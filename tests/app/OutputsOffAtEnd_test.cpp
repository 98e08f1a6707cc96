// The control program's way out, in one process on the main loop and the simulated
// can0: however the loop ends (SIGTERM or SIGINT through the stop-signal seam, an
// exception out of a handler as when the data store is gone) or the run fails before
// it, the valve module's port frames go to the bus with every port at 0 before anything
// else happens.
#include "TenPortOnSimCan.h"
#include "app/OutputsOffAtEnd.h"
#include "app/StopSignals.h"
#include "CAN/Interfaces/SimCanDevice.h"
#include "CAN/LinCAN.h"
#include "CoreData/DBus/MainLoop.h"
#include "CoreData/TimerFactory.h"
#include "modules/SystemModuleList.h"
#include "support/LocalTestFactory.h"
#include "support/NamedCase.h"

#include <csignal>
#include <cstdlib>
#include <dbus-c++/error.h>
#include <gtest/gtest.h>
#include <linux/can.h>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using coredata::test::CaseName;
using coredata::test::LocalTestFactory;
using coredata::test::NamedCase;
using kit::Interfaces::CAN::ICanDevice;
using kit::Interfaces::CAN::SimCanDevice;

const canid_t PortMessages[] = {0x20F, 0x30F, 0x40F};

enum class Ending { Sigterm, Sigint, SigtermDuringStartUp, HandlerThrows, FailureBeforeTheLoop };

// A 10-port module at node 15 driving ports 1 to 3 at 60 %, its node mapping on a
// simulated can0 through the program's own bus, and a peer on can0 that plays the
// module's heartbeat and keeps every frame.
class OutputsOffAtEndTest : public ::testing::TestWithParam<NamedCase<Ending>>, protected coredata::test::TenPortOnSimCan {
protected:
    // The module's heartbeat every 400 ms, from the loop; the ending once the peer has
    // seen the valves driving.
    void RunAndEnd(Ending ending)
    {
        auto beat = CoreData::TimerFactory::Make(400, true);
        beat->handler = [this](CoreData::ITimer&) { Beat(); };
        Beat();
        auto watch = CoreData::TimerFactory::Make(50, true);
        bool ended = false;
        watch->handler = [this, ending, &ended](CoreData::ITimer&) {
            TakePortFrames();
            if (ended || !Drove())
                return;
            ended = true;
            if (ending == Ending::Sigterm)
                raise(SIGTERM);
            else if (ending == Ending::Sigint)
                raise(SIGINT);
            else
                throw ::DBus::Error("org.freedesktop.DBus.Error.ServiceUnknown", "the data store is gone");
        };
        // A loop that does not end fails the test instead of hanging it.
        auto guard = CoreData::TimerFactory::Make(20000, false);
        guard->handler = [this](CoreData::ITimer&) {
            ADD_FAILURE() << "the loop did not end";
            m_Loop.leave();
        };
        StopSignals stop([this](int) { m_Loop.leave(); });
        OutputsOffAtEnd outputsOff(m_Modules, m_Bus);
        if (ending == Ending::SigtermDuringStartUp)
            raise(SIGTERM);
        stop.StartIsOver();
        outputsOff.Run([this] { m_Loop.enter(); });
    }

    // Takes in the port frames the peer received, in order.
    void TakePortFrames()
    {
        can_frame frame{};
        while (m_Peer->Read(frame) == ICanDevice::ReadResult::Frame)
            for (canid_t id : PortMessages)
                if (frame.can_id == id)
                    m_Frames.push_back(frame);
    }
    // A port frame with a port not at 0 was seen.
    bool Drove() const
    {
        for (const can_frame& frame : m_Frames)
            for (unsigned char byte : frame.data)
                if (byte != 0)
                    return true;
        return false;
    }

    std::vector<can_frame> m_Frames;
};

bool AllZero(const can_frame& frame)
{
    for (unsigned char byte : frame.data)
        if (byte != 0)
            return false;
    return true;
}

TEST_P(OutputsOffAtEndTest, TheLastFrameOfEveryPortMessageCarriesZeroOnEveryPort)
{
    const Ending ending = GetParam().value;
    if (ending == Ending::FailureBeforeTheLoop) {
        EXPECT_THROW(
            {
                OutputsOffAtEnd outputsOff(m_Modules, m_Bus);
                throw std::runtime_error("a start-up step failed");
            },
            std::runtime_error);
    } else if (ending == Ending::HandlerThrows) {
        EXPECT_THROW(RunAndEnd(ending), ::DBus::Error) << "the exception goes on to the frame";
    } else {
        ASSERT_NO_THROW(RunAndEnd(ending));
        EXPECT_TRUE(m_Log.Contains(ending == Ending::Sigint ? "Stopping on signal 2 (Interrupt)"
                                                            : "Stopping on signal 15 (Terminated)"));
    }

    TakePortFrames();
    std::map<canid_t, can_frame> last;
    for (const can_frame& frame : m_Frames)
        last[frame.can_id] = frame;
    for (canid_t id : PortMessages) {
        ASSERT_TRUE(last.count(id)) << std::hex << id << " never sent";
        EXPECT_TRUE(AllZero(last[id])) << std::hex << id;
    }
    const bool loopRan = ending == Ending::Sigterm || ending == Ending::Sigint || ending == Ending::HandlerThrows;
    EXPECT_EQ(Drove(), loopRan) << "the valves drove at 60 % while the loop ran";
    EXPECT_TRUE(m_Log.Contains("Outputs off: 3 port frames sent with every port at 0"));
}

const NamedCase<Ending> Endings[] = {{"Sigterm", Ending::Sigterm},
                                     {"Sigint", Ending::Sigint},
                                     {"SigtermDuringStartUp", Ending::SigtermDuringStartUp},
                                     {"HandlerThrows", Ending::HandlerThrows},
                                     {"FailureBeforeTheLoop", Ending::FailureBeforeTheLoop}};

INSTANTIATE_TEST_SUITE_P(Endings, OutputsOffAtEndTest, ::testing::ValuesIn(Endings), CaseName());

// The programs the control program runs (the halt command) get the stop signals as
// usual: the mask is never changed, and the earlier handling comes back.
TEST(StopSignalsSeam, LeavesTheSignalMaskAloneAndGivesTheHandlingBack)
{
    CoreData::DBus::MainLoop loop;
    ::DBus::default_dispatcher = &loop;
    struct sigaction before = {};
    sigaction(SIGTERM, nullptr, &before);
    {
        StopSignals stop([](int) {});
        sigset_t mask;
        sigprocmask(SIG_BLOCK, nullptr, &mask);
        EXPECT_FALSE(sigismember(&mask, SIGTERM));
        EXPECT_FALSE(sigismember(&mask, SIGINT));
        EXPECT_THROW(StopSignals second([](int) {}), std::runtime_error) << "one at a time";
    }
    struct sigaction after = {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    ::DBus::default_dispatcher = nullptr;
}

} // namespace
