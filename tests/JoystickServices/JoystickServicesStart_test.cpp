// The start-up's joystick services over a configured module list, resetting modules on
// the simulated can0 as the control program does.
#include "JoystickServicesFixture.h"
#include "CAN/Interfaces/SimCanDevice.h"
#include "CAN/LinCAN.h"
#include "CoreData/ByteBlock.h"
#include "CoreData/DBus/MainLoop.h"
#include "JoystickServices/JoystickErrorHandler.h"
#include "JoystickServices/JoystickServices.h"
#include "modules/SystemModuleList.h"
#include "support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <linux/can.h>

namespace {

using namespace coredata::test;
using kit::Interfaces::CAN::ICanDevice;
using kit::Interfaces::CAN::SimCanDevice;

// A frame as candump-sim prints it after the time and bus: "000#8125000000000000".
std::string Text(const can_frame& frame)
{
    // At most 20 characters are written (3 id digits, '#' and 16 digits for 8 bytes) plus the
    // terminator, so 32 leaves room.
    char text[32];
    // The id is masked to the 11 standard bits, so flag bits in can_id do not show.
    int at = std::snprintf(text, sizeof text, "%03X#", frame.can_id & CAN_SFF_MASK);
    // The length is also bounded by CAN_MAX_DLEN, so a can_dlc above 8 cannot read past data.
    for (unsigned i = 0; i < frame.can_dlc && i < CAN_MAX_DLEN; ++i)
        at += std::snprintf(text + at, sizeof text - static_cast<std::size_t>(at), "%02X", frame.data[i]);
    return text;
}

class JoystickServicesStartTest : public JoystickServicesFixture {
protected:
    JoystickServicesStartTest()
    {
        // Set before anything opens a simulated device, and overwritten if already set, so can0
        // lives in this test's temporary directory.
        setenv("COREDATA_CAN_SIM_DIR", m_CanDir.Path().c_str(), 1);
        ::DBus::default_dispatcher = &m_Loop;
        m_List = std::make_unique<SystemModuleList>();
    }
    ~JoystickServicesStartTest() override
    {
        // The services and the list are destroyed here, before the dispatcher and the variable are
        // cleared; left to member destruction, they would go only after this body ran.
        m_Services.reset();
        m_List.reset();
        ::DBus::default_dispatcher = nullptr;
        unsetenv("COREDATA_CAN_SIM_DIR");
    }

    // Every frame waiting for the listening peer, oldest first.
    std::vector<std::string> Heard()
    {
        std::vector<std::string> frames;
        can_frame frame;
        // Reads until the device returns anything but a frame, draining all that is queued.
        while (m_Listener->Read(frame) == ICanDevice::ReadResult::Frame)
            frames.push_back(Text(frame));
        return frames;
    }

    TempDir m_CanDir;
    CoreData::DBus::MainLoop m_Loop;
    std::unique_ptr<SystemModuleList> m_List;
    std::unique_ptr<JoystickServices> m_Services;
    std::unique_ptr<SimCanDevice> m_Listener;
};

TEST_F(JoystickServicesStartTest, NormalisationVerdictResetsTheModuleOnCan0)
{
    // Both devices are registered before the list makes the modules, so each module finds its
    // record.
    Register(TZLR, 2, 0x25);
    Register(Varkstell, 1, 0x13);
    m_List->AddModule(TZLR, 2);
    m_List->AddModule(Varkstell, 1);
    auto modules = m_List->GetJoystickModules();
    ASSERT_EQ(modules.size(), 2u);
    modules.front()->SetPrimaryAxisMask(0b001);
    modules.front()->SetInterlockMask(0b001);
    auto norm = Local<bool>("TZLR2JS1NormErr");
    auto code = Local<unsigned char>("TZLR2JS1ActiveErr");

    // Opened as the listening peer on can0 before the services can send anything.
    m_Listener = std::make_unique<SimCanDevice>("can0");
    m_Services = StartJoystickServices(*m_List, CANOpenNetwork(std::make_shared<LinCAN>("sim:can0")));
    ASSERT_EQ(m_Services->errorHandlers.size(), 2u);
    EXPECT_TRUE(m_Services->errorHandlers.front() && m_Services->errorHandlers.back());
    EXPECT_EQ(Stored<CoreData::ByteBlock>("JoystickAdjustableInterlockTime"), (CoreData::ByteBlock{1, 2, 0, 0}));
    EXPECT_TRUE(Stored<bool>("NormalizableJoysticksDetected"));

    norm->Write(true);
    // Through the started services, writing NormErr true sets that joystick's active error code to
    // 9.
    EXPECT_EQ(code->Read(), 9);
    Store<int>("JoystickNormalizationState", 4);
    // As in the normaliser's own test, nothing is heard at 999 ms, and at 1000 ms the failed
    // verdict gives state 5 and one frame on can0.
    m_Clock.Advance(999);
    EXPECT_EQ(Heard(), std::vector<std::string>{});
    m_Clock.Advance(1);
    EXPECT_EQ(Stored<int>("JoystickNormalizationState"), 5);
    EXPECT_EQ(Heard(), std::vector<std::string>{"000#8125000000000000"});
    EXPECT_FALSE(FatalReported()) << CriticalLog();
}

TEST_F(JoystickServicesStartTest, AModuleListWithoutJoystickModules)
{
    // With an empty module list there are no error handlers, no Range monitor and an empty
    // interlock block, and state 4 leads to no frame.
    m_Services = StartJoystickServices(*m_List, CANOpenNetwork(m_Bus));
    EXPECT_TRUE(m_Services->errorHandlers.empty());
    EXPECT_FALSE(JoystickErrorMonitor::Get(JoystickErrorMonitor::Range));
    EXPECT_EQ(Stored<CoreData::ByteBlock>("JoystickAdjustableInterlockTime"), CoreData::ByteBlock{});
    Store<int>("JoystickNormalizationState", 4);
    m_Clock.Advance(1000);
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_FALSE(FatalReported()) << CriticalLog();
}

} // namespace
