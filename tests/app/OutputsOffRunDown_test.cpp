// The way out of a loop left on a stop signal, on the virtual clock: the valve module's
// all-zero port frames go out first, then the loop runs on while the motor on its
// feedback counter runs down, and the run's last work (the last record) comes once the
// counter stands, at most a second after; a module out of use holds nothing up.
#include "app/DeviceManager.h"
#include "app/ModuleItems.h"
#include "app/OutputsOffAtEnd.h"
#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/Interfaces/DummyICANBus.h"
#include "CoreData/CounterRunDown.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/Timestamped.h"
#include "CoreData/TimerFactory.h"
#include "modules/SystemModuleList.h"
#include "modules/TenPortValveModule.h"
#include "support/LocalTestFactory.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

namespace {

using coredata::test::LocalTestFactory;
using coredata::test::VirtualClock;

class OutputsOffRunDown : public ::testing::Test {
protected:
    OutputsOffRunDown()
    {
        m_Factory.SeedExternalItems();
        DeclareModuleItems();
        for (const char* name : {"EStopActive", "ESTOPTest_InProgress", "EnableDiagnostics"})
            m_Factory.Declare<bool>(name, false);
        m_Factory.Declare<int>("ResetNode", 0);
        CoreData::RegisteredDevice device = DeviceManager::MakeDefaultDevice(TenPortValveModule::PartNumber, 1);
        device.NodeID = 15;
        m_Factory.Get<CoreData::RegisteredDeviceList>("Devices")->Write({device});
        m_Devices = std::make_shared<DeviceManager>(m_Factory.Get<CoreData::RegisteredDeviceList>("Devices"),
                                                    CoreData::TimerFactory::Make(100, true));
        m_Modules = std::make_shared<SystemModuleList>();
        m_Modules->AddModule(TenPortValveModule::PartNumber, 1);
        m_Mapping = m_Modules->Modules().back()->GetMapping(m_Devices);
        // The module's heartbeat: its node communicates.
        CanMessage beat;
        beat.m_Id = 0x70F;
        beat.m_Length = 1;
        beat.m_Data[0] = 0x05;
        m_Mapping->HandleMessage(beat);
    }

    // The motor at 200 counts a second runs down with a lag of 0.3 s from the zero
    // frames on (`coasting`: at 200 counts a second on, a port another function drives);
    // the module sends its counter every 100 ms, stamped by the clock. The loop runs
    // until it is left, 5 s at most.
    void Spin(bool coasting)
    {
        const std::int64_t from = m_Clock.NowMilliseconds();
        while (!m_Left && m_Clock.NowMilliseconds() - from < 5000) {
            m_Clock.Advance(10);
            m_Total += m_Rate * 0.010;
            if (!coasting)
                m_Rate *= std::exp(-0.010 / 0.3);
            if (m_Clock.NowMilliseconds() % 100 == 0)
                m_Counter->Write(CoreData::Timestamped<int>{static_cast<int>(std::floor(m_Total)) & 0xFFFF, m_Clock.Now()});
        }
    }

    // A stop: the loop left at once, then as Spin has it; the last work notes when it
    // came and what the program had read by then.
    void Stop(bool coasting)
    {
        m_Clock.Advance(1000);
        m_Counter->Write(CoreData::Timestamped<int>{0, m_Clock.Now()});
        OutputsOffAtEnd off(m_Modules, m_Bus);
        int loops = 0;
        off.Run(
            [&] {
                if (loops++ == 0)
                    return;
                m_FramesBeforeRunDown = m_Bus->m_SentFrames.size();
                m_From = m_Clock.NowMilliseconds();
                Spin(coasting);
            },
            [&] { m_Left = true; },
            [&] {
                m_LastAt = m_Clock.NowMilliseconds();
                m_ReadAtLast = m_Counter->Read().value;
            });
        m_Loops = loops;
    }

    VirtualClock m_Clock;
    LocalTestFactory m_Factory;
    std::shared_ptr<DeviceManager> m_Devices;
    std::shared_ptr<SystemModuleList> m_Modules;
    std::shared_ptr<CANOpenMapping> m_Mapping;
    std::shared_ptr<kit::Interfaces::CAN::DummyICANBus> m_Bus = std::make_shared<kit::Interfaces::CAN::DummyICANBus>();
    std::shared_ptr<CoreData::LocalDatum<CoreData::Timestamped<int>>> m_Counter =
        CoreData::LocalFactory::GetDatum<CoreData::Timestamped<int>>("10P1_FB1", false);
    double m_Total = 0.0;
    double m_Rate = 200.0;
    bool m_Left = false;
    int m_Loops = 0;
    std::size_t m_FramesBeforeRunDown = 0;
    std::int64_t m_From = -1;
    std::int64_t m_LastAt = -1;
    int m_ReadAtLast = -1;
};

// The zero frames of the module's three port messages before the loop runs on; the last
// work once the counter stood, within the second, the counter read within three counts
// of where the motor stands (the tail the second cuts off), not the run-down's 60.
TEST_F(OutputsOffRunDown, TheLastRecordComesOnceTheMotorRanDown)
{
    Stop(false);
    ASSERT_EQ(m_Loops, 2) << "the loop ran on";
    ASSERT_EQ(m_FramesBeforeRunDown, 3u);
    for (std::size_t n = 0; n < 3; ++n) {
        const CanMessage frame = m_Bus->m_SentFrames.front();
        m_Bus->m_SentFrames.pop();
        EXPECT_TRUE(std::all_of(frame.m_Data, frame.m_Data + 8, [](unsigned char b) { return b == 0; }));
    }
    const std::int64_t waited = m_LastAt - m_From;
    RecordProperty("waited_ms", static_cast<int>(waited));
    EXPECT_LE(waited, CoreData::CounterRunDown::StopLimitMs + 20);
    EXPECT_GE(waited, 250);
    EXPECT_LE(std::floor(m_Total) - m_ReadAtLast, 3.0) << "counts left unread";
}

// A motor that never stands (its port driven on by another hand) holds the last record
// back by a second at most.
TEST_F(OutputsOffRunDown, AMotorThatNeverStandsHoldsTheEndASecondAtMost)
{
    Stop(true);
    ASSERT_EQ(m_Loops, 2);
    EXPECT_GE(m_LastAt - m_From, CoreData::CounterRunDown::StopLimitMs);
    EXPECT_LE(m_LastAt - m_From, CoreData::CounterRunDown::StopLimitMs + 20);
}

// A module out of use (its node mapping switched off) is read no more: the last work
// follows the zero frames at once.
TEST_F(OutputsOffRunDown, AModuleOutOfUseHoldsNothingUp)
{
    m_Mapping->Deactivate();
    Stop(false);
    EXPECT_EQ(m_Loops, 1);
    EXPECT_GE(m_LastAt, 0);
}

} // namespace
