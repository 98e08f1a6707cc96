/*
 * Tests how SDO_Builder turns a fluent description into a queued SDO sequence for a node mapping:
 * the index it sends, whether it yields a plain SingleSDO_Sequence or a
 * VersionDependentSDO_Sequence wrapper, and when no sequence is made at all. Each test builds on a
 * mapping at node 9 whose DeviceManager holds one registered record. SetFirmware changes that
 * record's firmware version, and the wrapper reads it again on each IsComplete call. Frames go out
 * through the SdoTest sender and are read back with TakeSent.
 */
#include "app/DeviceManager.h"
#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/CANOpen/SDO_Builder.h"
#include "CAN/CANOpen/SingleSDO_Sequence.h"
#include "CAN/CANOpen/VersionDependentSDO_Sequence.h"
#include "CAN/CANOpen/SdoTestSupport.h"
#include "CAN/MappedConstant.h"
#include "CoreData/TimerFactory.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr unsigned BuilderPart = 57203;
constexpr int BuilderNode = 9;

// Sequences built for a node mapping of part 57203 at node 9 whose registered record
// holds a firmware version.
class BuilderTest : public cantest::SdoTest {
protected:
    // The registered record (part 57203, module 1, node 9) is the one SetFirmware later updates,
    // so the part and module given here must match the ones SetFirmware uses.
    BuilderTest()
    {
        Item<bool>("EStopActive", false);
        CoreData::RegisteredDevice device;
        device.PartNumber = BuilderPart;
        device.ModuleNumber = 1;
        device.NodeID = BuilderNode;
        Item<CoreData::RegisteredDeviceList>("Devices", CoreData::RegisteredDeviceList{device});
        m_Devices = std::make_shared<DeviceManager>(m_Factory.Get<CoreData::RegisteredDeviceList>("Devices"),
                                                    CoreData::TimerFactory::Make(100, true));
        m_Mapping = std::make_shared<CANOpenMapping>(BuilderPart, BuilderNode, true, m_Devices, false, CoreData::TimerFactory::Make(500, false));
    }

    // Module 1 is the module of the one registered record; a version set on any other module would
    // not reach the mapping's wrapped sequences.
    void SetFirmware(int version) { m_Devices->SetFirmwareVersion(BuilderPart, 1, version); }

    std::shared_ptr<DeviceManager> m_Devices;
    std::shared_ptr<CANOpenMapping> m_Mapping;
};

TEST_F(BuilderTest, SwappedIndexGoesLowByteFirstWithoutAWrapper)
{
    // SwapIndexBytes exchanges the two index bytes, so 0x1017 is sent as 0x1710. The sequence
    // writes the index high byte first, so the wire shows 17 10, which is the low byte of 0x1017
    // first.
    auto builder = SDO_Builder::Download(0x1017).SwapIndexBytes().SetValue(MappedConstant::Create(16, 500));
    EXPECT_EQ(builder.SentIndex(), 0x1710);
    auto sequence = builder.Create(*m_Mapping);
    ASSERT_NE(std::dynamic_pointer_cast<SingleSDO_Sequence>(sequence), nullptr) << "no version bound, no wrapper";
    sequence->SetNodeId(BuilderNode);
    Start(*sequence);
    // 0x609 is 0x600 plus node 9. 2B carries two data bytes. 500 is 0x01F4, so it goes out as F4
    // 01.
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"609: 2B 17 10 00 F4 01 00 00"});
    // Without SwapIndexBytes the index goes out unchanged.
    EXPECT_EQ(SDO_Builder::Upload(0x2005).SentIndex(), 0x2005);
}

TEST_F(BuilderTest, VersionBoundsDecideAtEveryAsk)
{
    struct Case {
        const char* name;
        SDO_Builder builder;
        std::vector<std::pair<int, bool>> versionsRun; // firmware version, runs
    };
    const auto value = MappedConstant::Create(8, 1);
    // A sequence "runs" when it is pending, so IsComplete is expected to be its inverse. With only
    // a minimum of 17, version 154 still does not run, so an unset maximum acts as 153.
    const Case cases[] = {
        {"minimum 17", SDO_Builder::Download(0x2000).SetValue(value).SetMinVersion(17),
         {{16, false}, {17, true}, {153, true}, {154, false}}},
        {"maximum 20", SDO_Builder::Download(0x2000).SetValue(value).SetMaxVersion(20),
         {{0, true}, {20, true}, {21, false}}},
        {"17 to 19", SDO_Builder::Download(0x2000).SetValue(value).SetMinVersion(17).SetMaxVersion(19),
         {{16, false}, {17, true}, {19, true}, {20, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sequence = c.builder.Create(*m_Mapping);
        ASSERT_NE(std::dynamic_pointer_cast<VersionDependentSDO_Sequence>(sequence), nullptr);
        for (const auto& [version, runs] : c.versionsRun) {
            // The version is changed between asks without rebuilding the sequence; the wrapper
            // must read the record on every IsComplete, not once at creation.
            SetFirmware(version);
            EXPECT_EQ(sequence->IsComplete(), !runs) << version;
        }
    }
    // A maximum of 153 alone matches the unset bound, so the builder returns the plain sequence
    // and the cast gives null.
    EXPECT_EQ(std::dynamic_pointer_cast<VersionDependentSDO_Sequence>(
                  SDO_Builder::Download(0x2000).SetValue(value).SetMaxVersion(153).Create(*m_Mapping)),
              nullptr)
        << "153 is no bound";
}

TEST_F(BuilderTest, WrapperPassesThroughAndRepeatsTheInnerCompletion)
{
    SetFirmware(18);
    // Firmware 18 lies inside the minimum of 17, so the wrapper forwards Start and the answer to
    // the inner upload.
    auto sequence = SDO_Builder::Upload(0x2002).SetValue(std::make_shared<cantest::NumberValue>(8, true)).SetMinVersion(17).Create(*m_Mapping);
    CountCompletions(*sequence);
    sequence->SetNodeId(BuilderNode);
    EXPECT_EQ(sequence->GetNodeId(), BuilderNode);
    EXPECT_FALSE(sequence->IsDownload());
    EXPECT_FALSE(sequence->IsBlock());
    Start(*sequence);
    EXPECT_TRUE(sequence->IsRunning());
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"609: 40 20 02 00 00 00 00 00"});
    // 0x589 is 0x580 plus node 9; 4F answers with a single data byte, here 05.
    sequence->HandleResponse(cantest::Frame(0x589, {0x4F, 0x20, 0x02, 0x00, 0x05}));
    EXPECT_TRUE(sequence->IsComplete());
    EXPECT_EQ(m_Completions, 1);
    // The inner failure too, as the wrapper's.
    RecordFailures(*sequence);
    // SetComplete(false) makes it pending again so a second attempt can start on the same wrapper.
    sequence->SetComplete(false);
    Start(*sequence);
    TakeSent();
    // The abort code is read low byte first from bytes 4 to 7: 11 00 09 06 gives 0x06090011. It is
    // reported only when the 500 ms time-out expires.
    sequence->HandleResponse(cantest::Frame(0x589, {0x80, 0x20, 0x02, 0x00, 0x11, 0x00, 0x09, 0x06}));
    m_Clock.Advance(500);
    EXPECT_EQ(m_Failures, std::vector<std::string>{"06090011"});
    sequence->Reset();
    // Version 16 is below the minimum, so after Reset the wrapper answers complete by itself, and
    // m_Completions stays at 1.
    SetFirmware(16);
    EXPECT_TRUE(sequence->IsComplete()) << "out of range counts as complete";
    EXPECT_EQ(m_Completions, 1) << "without a completion";
}

TEST_F(BuilderTest, TriggerOnlyRunsWhenTriggered)
{
    auto trigger = std::make_shared<CoreData::Signal>();
    auto sequence = SDO_Builder::Download(0x2003).SetValue(MappedConstant::Create(8, 1)).SetTrigger(trigger).RunOnTriggerOnly().Create(*m_Mapping);
    // After Reset a trigger-only sequence stays complete until the trigger emits, which makes it
    // pending.
    sequence->Reset();
    EXPECT_TRUE(sequence->IsComplete());
    trigger->Emit();
    EXPECT_FALSE(sequence->IsComplete());
    // With RunOnTriggerOnly and no trigger set, nothing can ever make it pending.
    auto never = SDO_Builder::Download(0x2003).SetValue(MappedConstant::Create(8, 1)).RunOnTriggerOnly().Create(*m_Mapping);
    never->Reset();
    EXPECT_TRUE(never->IsComplete());
}

TEST_F(BuilderTest, NeitherValueNorBlockQueuesNothing)
{
    EXPECT_EQ(SDO_Builder::Download(0x2000).Create(*m_Mapping), nullptr);
    EXPECT_EQ(TakeFatalErrors(), std::vector<std::string>{"No value or block specified for SDO"});
    // The list is emptied first so that IsConfigurationComplete judges only what the following
    // AddSDO queues.
    m_Mapping->ClearSequences();
    // A builder with a version bound but no value still fails at Create, so AddSDO reports the
    // same fatal error and queues nothing.
    m_Mapping->AddSDO(SDO_Builder::Upload(0x2000).SetMinVersion(3));
    EXPECT_EQ(TakeFatalErrors(), std::vector<std::string>{"No value or block specified for SDO"});
    EXPECT_TRUE(m_Mapping->IsConfigurationComplete()) << "nothing queued";
}

} // namespace
