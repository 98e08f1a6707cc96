/*
 * Drives LSS_Handler, an LSS master that assigns a node id to the device matching a given
 * identity, through a 100 ms repeating timer on the virtual clock. Start sends the four selection
 * requests, each device answer moves the master to its next request, and ticks resend the current
 * step until the sixth tick ends it. Sent frames are kept as text by Describe and drained with
 * Take. The fixture also watches the LSSActive and RequestSN items the master writes.
 */
#include "CAN/CANOpen/LSS_Handler.h"
#include "CAN/MappingTestSupport.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using cantest::Frame;
using cantest::Hex;

const std::string Timeout = "LSS Message transmission timeout";

// The master on a 100 ms tick of the virtual clock, its requests recorded as
// "7E5: bytes", with the in-process items it writes watched.
class LssMasterTest : public cantest::ItemTest {
protected:
    LssMasterTest()
    {
        m_Active = CoreData::LocalFactory::GetDatum<bool>("LSSActive", false);
        m_RequestSN = CoreData::LocalFactory::GetDatum<bool>("RequestSN", false);
        // Counts every write to RequestSN; the master writes it when an assignment ends, whether
        // or not the id was confirmed.
        m_RequestSN->changed = [this](CoreData::Datum<bool>&, const bool&) { ++m_SerialRequests; };
        m_Master = std::make_shared<LSS_Handler>();
        m_Master->SetTimer(CoreData::TimerFactory::Make(100, true));
    }

    void Connect(bool accepted = true)
    {
        // The slot's return value is the send result, so Connect(false) makes every transmit fail.
        m_Master->m_Transmit.connect([this, accepted](const CanMessage& frame) {
            m_Sent.push_back(Describe(frame));
            return accepted;
        });
    }

    static std::string Describe(const CanMessage& frame)
    {
        char id[8];
        std::snprintf(id, sizeof id, "%03X: ", static_cast<unsigned>(frame.m_Id));
        return id + Hex(frame);
    }

    // Returns the frames sent since the last call and clears the record, so each expectation sees
    // only the newest requests.
    std::vector<std::string> Take()
    {
        auto sent = m_Sent;
        m_Sent.clear();
        return sent;
    }

    void Answer(std::initializer_list<unsigned> bytes) { m_Master->HandleMessage(Frame(LSS_Handler::AnswerId, bytes)); }

    coredata::test::VirtualClock m_Clock;
    std::shared_ptr<CoreData::Datum<bool>> m_Legacy = Item<bool>("LegacyFirmwareDetected", false);
    std::shared_ptr<CoreData::LocalDatum<bool>> m_Active;
    std::shared_ptr<CoreData::LocalDatum<bool>> m_RequestSN;
    int m_SerialRequests = 0;
    std::shared_ptr<LSS_Handler> m_Master;
    std::vector<std::string> m_Sent;
};

// Start(300, 1000, 40) yields these frames: 300 becomes 2C 01 and 1000 becomes E8 03, least
// significant byte first, in requests 41 and 43, while 40 and 42 carry zero.
const std::vector<std::string> SelectFrames = {
    "7E5: 40 00 00 00 00 00 00 00",
    "7E5: 41 2C 01 00 00 00 00 00",
    "7E5: 42 00 00 00 00 00 00 00",
    "7E5: 43 E8 03 00 00 00 00 00",
};

TEST(LssRequest, ArgumentsGoLeastSignificantByteFirstInAZeroedFrame)
{
    // 0x12345678 is laid out as 78 56 34 12, and the unused bytes stay zero.
    EXPECT_EQ(Hex(MakeLssRequest32(0x43, 0x12345678)), "43 78 56 34 12 00 00 00");
    EXPECT_EQ(Hex(MakeLssRequest(0x11, 0x3B)), "11 3B 00 00 00 00 00 00");
    EXPECT_EQ(MakeLssRequest(0x04, 0).m_Id, 0x7E5u);
}

TEST_F(LssMasterTest, SelectConfigureAndSwitchBackOnTheDevicesAnswers)
{
    Connect();
    ASSERT_TRUE(m_Master->Start(300, 1000, 40));
    EXPECT_EQ(Take(), SelectFrames);
    EXPECT_TRUE(m_Active->Read());
    // A second Start while one runs is refused and sends nothing.
    EXPECT_FALSE(m_Master->Start(301, 1001, 41)) << "one assignment at a time";
    EXPECT_TRUE(Take().empty());

    // A selection answer 44 with 00, and a configure answer 11 with a non-zero result, both leave
    // the master waiting.
    Answer({0x44, 0x00});
    Answer({0x11, 0x01});
    EXPECT_TRUE(Take().empty()) << "not selected and a refused id are ignored";
    // 44 01 confirms the selection, so the master sends configure 11 with node id 40 (0x28).
    Answer({0x44, 0x01});
    EXPECT_EQ(Take(), std::vector<std::string>{"7E5: 11 28 00 00 00 00 00 00"});
    // 11 00 accepts the id, so the master sends switch state 04 to all devices.
    Answer({0x11, 0x00});
    EXPECT_EQ(Take(), std::vector<std::string>{"7E5: 04 00 00 00 00 00 00 00"});
    EXPECT_TRUE(m_Log.Lines().empty());

    // Switching back expects no answer: it is repeated until the sixth tick ends it.
    m_Clock.Advance(500);
    EXPECT_EQ(Take().size(), 5u);
    EXPECT_TRUE(m_Active->Read());
    EXPECT_EQ(m_SerialRequests, 0);
    // The tick at 600 ms ends the assignment: LSSActive goes false and RequestSN is written once.
    m_Clock.Advance(100);
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(m_Active->Read());
    EXPECT_EQ(m_SerialRequests, 1);
    EXPECT_TRUE(m_Log.Lines().empty()) << "a confirmed assignment ends quietly";
}

TEST_F(LssMasterTest, AnswersOfOtherKindsOrWhileIdleChangeNothing)
{
    Connect();
    Answer({0x44, 0x01});
    // A frame on the request id 0x7E5 is not treated as an answer.
    m_Master->HandleMessage(Frame(0x7E5, {0x44, 0x01}));
    EXPECT_TRUE(Take().empty()) << "idle";
    ASSERT_TRUE(m_Master->Start(300, 1000, 40));
    Take();
    m_Master->HandleMessage(Frame(0x7E3, {0x44, 0x01}));
    EXPECT_TRUE(Take().empty());
    // An answer code of 0x50 is logged in decimal as 80 and leaves the step at 1.
    Answer({0x50});
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(m_Log.Texts(LOG_NOTICE), std::vector<std::string>{"Unknown Response: 80"});
    EXPECT_EQ(m_Master->CurrentStep(), 1);
}

TEST_F(LssMasterTest, UnansweredSelectionIsRepeatedFiveTimesThenEnds)
{
    Connect();
    ASSERT_TRUE(m_Master->Start(300, 1000, 40));
    Take();
    // Each of the first five ticks sends all four selection requests again.
    for (int tick = 1; tick <= 5; ++tick) {
        m_Clock.Advance(100);
        EXPECT_EQ(Take(), SelectFrames) << "tick " << tick;
    }
    m_Clock.Advance(100);
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(m_Active->Read());
    EXPECT_EQ(m_SerialRequests, 1);
    // The sixth tick ends the assignment with a notice naming the id and the serial number, and
    // RequestSN is still written.
    EXPECT_EQ(m_Log.Texts(LOG_NOTICE), std::vector<std::string>{"LSS - node id 40 not confirmed by serial number 1000"});

    // The next assignment, started before an idle tick, still gets its six ticks.
    ASSERT_TRUE(m_Master->Start(300, 1000, 40));
    Take();
    m_Clock.Advance(100);
    EXPECT_EQ(Take(), SelectFrames);
    EXPECT_TRUE(m_Active->Read());
}

TEST_F(LssMasterTest, LegacyFirmwareStandsTheMasterDown)
{
    Connect();
    m_Legacy->Write(true);
    // With legacy firmware detected, Start still returns true but sends nothing, leaves LSSActive
    // false and keeps the step at 0.
    EXPECT_TRUE(m_Master->Start(300, 1000, 40));
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(m_Active->Read());
    EXPECT_EQ(m_SerialRequests, 0);
    EXPECT_EQ(m_Master->CurrentStep(), 0);

    // Detected in the middle of an assignment: the next step ends it without a frame.
    m_Legacy->Write(false);
    ASSERT_TRUE(m_Master->Start(300, 1000, 40));
    Take();
    m_Legacy->Write(true);
    // The confirming answer arrives after the flag is set, so the master ends instead of sending
    // configure, and RequestSN stays unwritten.
    Answer({0x44, 0x01});
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(m_Active->Read());
    EXPECT_EQ(m_SerialRequests, 0);
}

TEST_F(LssMasterTest, FailedSendsAreTriedSixTimesAndLoggedPerRequest)
{
    Connect(false);
    ASSERT_TRUE(m_Master->Start(300, 1000, 40));
    // Four requests sent six times each make 24 frames, with one timeout notice per request rather
    // than per attempt.
    EXPECT_EQ(Take().size(), 24u);
    EXPECT_EQ(m_Log.Texts(LOG_NOTICE), std::vector<std::string>(4, Timeout));
    EXPECT_EQ(m_Master->CurrentStep(), 1) << "the tick sends the step again";

    m_Log.Clear();
    // A handler with no transmit slot connected logs the same four timeouts.
    LSS_Handler unconnected;
    ASSERT_TRUE(unconnected.Start(300, 1000, 40));
    EXPECT_EQ(m_Log.Texts(LOG_NOTICE), std::vector<std::string>(4, Timeout));
}

} // namespace
