// A 10-port valve module taken out of use at speed (its implement switched away, as
// Implement::SetActive does): its ports go to 0 at once, its feedback is read on while
// its motor runs down, and its node is reset only then, so that the counter the
// controllers see at the end is where the motor stood; and back in use during the
// run-down, it is not reset at all.
#include "ModuleNodeBench.h"

#include "app/FullSystemActiveGenerator.h"
#include "CoreData/CounterRunDown.h"
#include "CoreData/Enumerations.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/Timestamped.h"
#include "modules/OutputModule.h"
#include "modules/OutputUsage.h"
#include "modules/SystemModuleList.h"
#include "modules/TenPortValveModule.h"
#include "support/NamedCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using coredata::test::NamedCase;
using moduletest::ModuleNodeTest;

constexpr int Node = 15;
constexpr std::uint32_t PortPdo = 0x200 + Node;

class ModuleRunDown : public ModuleNodeTest, public ::testing::WithParamInterface<NamedCase<int>> {
protected:
    ModuleRunDown()
    {
        Register(TenPortValveModule::PartNumber, 1, Node);
        m_List.AddModule(TenPortValveModule::PartNumber, 1);
        m_Module = std::dynamic_pointer_cast<OutputModule>(m_List.Modules().back());
        Item<int>("Auger", 60);
        m_Module->AddOutput(1, "Auger", OutputUsage_Joystick, "Auger", false);
        SetRange(OutputType_Joystick, "Auger", 0, 100);
        Set("DashKeyPower", true);
        Set("EStopSignal", false);
        m_Active = std::make_unique<FullSystemActiveGenerator>();
        Start(*m_Module);
        m_Bus.Nodes().SetClock(std::shared_ptr<ITimeProvider>(&m_Clock, [](ITimeProvider*) {}));
        AddNode(TenPortValveModule::PartNumber, Node, 20);
        m_Bus.Nodes().SetFeedbackPeriod(GetParam().value);
        // Configured, started and spreading at 60 %, the motor settled.
        Drive(8000);
    }
    ~ModuleRunDown() override
    {
        m_Active.reset();
        m_Mapping.reset();
    }

    // Time passes in 10 ms steps; the module's frames reach the mapping stamped as a bus
    // stamps them.
    void Drive(int milliseconds)
    {
        for (int t = 0; t < milliseconds; t += 10) {
            m_Clock.Advance(10);
            m_Bus.Pump([this](const CanMessage& frame) {
                CanMessage stamped = frame;
                stamped.m_Timestamp = m_Clock.Now();
                m_Mapping->HandleMessage(stamped);
                if (!Reset())
                    m_Read = ReadCounter();
            });
        }
    }

    // Time passes with the module's frames held back (a loaded bus or sender): they
    // reach the mapping later, as the next Drive pumps them.
    void HoldFrames(int milliseconds)
    {
        for (int t = 0; t < milliseconds; t += 10)
            m_Clock.Advance(10);
    }

    // Drives on from `waited` ms into the run-down until the node's reset, at most a little
    // beyond the limit; how long the run-down took.
    int DriveUntilReset(int waited)
    {
        while (!Reset() && waited < CoreData::CounterRunDown::SwitchLimitMs + 100) {
            Drive(10);
            waited += 10;
        }
        return waited;
    }

    // The counter the motor stands at, and the one the program reads.
    int MotorCounter() { return m_Bus.Nodes().Valves(Node)->Plant(0).Counter(); }
    int ReadCounter() const
    {
        return CoreData::LocalFactory::GetDatum<CoreData::Timestamped<int>>("10P1_FB1", false)->Read().value;
    }

    // The node's NMT reset among the frames sent.
    bool Reset() const
    {
        return std::any_of(m_Sent.begin(), m_Sent.end(), [](const CanMessage& frame) {
            return frame.m_Id == 0 && frame.m_Data[0] == 0x81 && frame.m_Data[1] == Node;
        });
    }
    // The port words of the port frames sent (the first port's), in order.
    std::vector<int> PortWords() const
    {
        std::vector<int> words;
        for (const CanMessage& frame : m_Sent)
            if (frame.m_Id == PortPdo)
                words.push_back(frame.m_Data[0] | frame.m_Data[1] << 8);
        return words;
    }

    // The counter the program read last before the reset.
    int m_Read = -1;
    SystemModuleList m_List;
    std::shared_ptr<OutputModule> m_Module;
    std::unique_ptr<FullSystemActiveGenerator> m_Active;
};

// Taken out of use at 60 %: the first frame after it sets the ports to 0, and every port
// frame until the reset; the reset comes once the counter stands (no count for three
// frame periods, at least 250 ms), at most 2 s after; by then the program has read the
// counter within a count or two of where the motor stands (a second's frames at 1 s
// miss the last of the tail), not a run-down's 60 counts and a frame's more behind it.
TEST_P(ModuleRunDown, PortsAtZeroAtOnceResetOnceTheCounterStands)
{
    ASSERT_GT(PortWords().back(), 500);
    ASSERT_GT(m_Bus.Nodes().Valves(Node)->Plant(0).PulsesPerSecond(), 150.0);
    Take();
    m_Module->DeactivateCAN();
    const std::vector<int> atOnce = PortWords();
    ASSERT_FALSE(atOnce.empty()) << "a port frame at once";
    EXPECT_EQ(atOnce.front(), 0);
    EXPECT_FALSE(Reset()) << "reset before the motor ran down";

    const int waited = DriveUntilReset(0);
    ASSERT_TRUE(Reset()) << "no reset within the limit";
    RecordProperty("waited_ms", waited);
    EXPECT_GE(waited, 250);
    for (int word : PortWords())
        EXPECT_EQ(word, 0) << "a port driven during the run-down";
    Drive(5000);
    EXPECT_LE(static_cast<std::uint16_t>(MotorCounter() - m_Read), 2) << "counts the program did not read";
}

// Back in use 300 ms into the run-down: no reset, and the port carries its value again.
TEST_P(ModuleRunDown, BackInUseDuringTheRunDownIsNoReset)
{
    // Only the frames from the switch on count: those of the start go.
    Take();
    m_Module->DeactivateCAN();
    Drive(300);
    m_Module->ActivateCAN();
    Drive(3000);
    EXPECT_FALSE(Reset());
    ASSERT_FALSE(PortWords().empty());
    EXPECT_GT(PortWords().back(), 500);
    EXPECT_FALSE(m_Module->RunningDown());
}

// The module's frames held back for half a second early in the run-down, longer than the
// counter takes to stand: no frame says it stands, so the program waits for them and
// reads the counter where the motor stands before the reset.
TEST_P(ModuleRunDown, FramesHeldBackDuringTheRunDownAreWaitedFor)
{
    m_Module->DeactivateCAN();
    Drive(100);
    HoldFrames(500);
    EXPECT_FALSE(Reset()) << "reset while the frames were held back";
    DriveUntilReset(600);
    ASSERT_TRUE(Reset()) << "no reset within the limit";
    Drive(5000);
    EXPECT_LE(static_cast<std::uint16_t>(MotorCounter() - m_Read), 2) << "counts the program did not read";
}

INSTANTIATE_TEST_SUITE_P(FeedbackPeriods, ModuleRunDown,
                         ::testing::Values(NamedCase<int>{"Every100ms", 100}, NamedCase<int>{"Every1s", 1000}),
                         coredata::test::CaseName());

} // namespace
