/*
 * Checks the simulated LSS slave in two ways. Table-driven exchanges feed request frames straight
 * into one slave and compare its answer frames, its selection and its pending node id. Then the
 * system's LSS_Handler is wired to two slaves, with their answers fed back to it in passes while a
 * virtual clock drives its timer. Select builds the four-part selection from a product and a
 * serial, and operator+ joins request lists.
 */
#include "CAN/CANOpen/LSS_Handler.h"
#include "CAN/MappingTestSupport.h"
#include "CoreData/TimerFactory.h"
#include "support/VirtualClock.h"
#include "tools/canopen-node-sim/LssSlave.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using canopensim::LssSlave;
using cantest::Hex;

// The cases pass the second field as the product and the fourth as the serial to Select, so this
// is the device they address.
const LssSlave::Address Device{0, 3306417, 0, 4711};

struct Exchange {
    const char* name;
    std::vector<CanMessage> requests;
    std::vector<std::string> answers;
    bool selected;
    // The node id the slave holds after the exchange; 0 when none was accepted.
    unsigned pending;
};

// gtest prints a failing parameter by its name instead of its bytes.
void PrintTo(const Exchange& e, std::ostream* os) { *os << e.name; }

// The four parts always go in this order, with the product in the second, the serial in the fourth
// and 0 in the other two.
std::vector<CanMessage> Select(std::uint32_t product, std::uint32_t serial)
{
    return {MakeLssRequest32(0x40, 0), MakeLssRequest32(0x41, product), MakeLssRequest32(0x42, 0),
            MakeLssRequest32(0x43, serial)};
}

std::vector<CanMessage> operator+(std::vector<CanMessage> a, const std::vector<CanMessage>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class LssSlaveExchange : public ::testing::TestWithParam<Exchange> {};

// Every answer must go out on the slave's answer id, and the answers are compared as hex text.
TEST_P(LssSlaveExchange, AnswersAsTheMasterExpects)
{
    std::vector<std::string> answers;
    LssSlave slave(Device, [&](const CanMessage& frame) {
        EXPECT_EQ(frame.m_Id, LssSlave::AnswerId);
        answers.push_back(Hex(frame));
    });
    for (const auto& request : GetParam().requests)
        slave.Handle(request);
    EXPECT_EQ(answers, GetParam().answers);
    EXPECT_EQ(slave.Selected(), GetParam().selected);
    EXPECT_EQ(slave.PendingNodeId(), GetParam().pending);
}

// Answer texts as Hex prints them; Accepted and Refused differ only in their second byte.
const std::string Selected = "44 01 00 00 00 00 00 00";
const std::string Accepted = "11 00 00 00 00 00 00 00";
const std::string Refused = "11 01 00 00 00 00 00 00";

// A slave that is not fully selected stays silent, even when a selection lacks its first part. A
// node id of 0 or 128 is refused while the slave stays selected. The global switch selects without
// an answer of its own.
INSTANTIATE_TEST_SUITE_P(
    Lss, LssSlaveExchange,
    ::testing::Values(
        Exchange{"SelectConfigureSwitchBack",
                 Select(3306417, 4711) + std::vector<CanMessage>{MakeLssRequest(0x11, 59), MakeLssRequest(0x04, 0)},
                 {Selected, Accepted},
                 false,
                 59},
        Exchange{"OtherSerialStaysSilent", Select(3306417, 4712) + std::vector<CanMessage>{MakeLssRequest(0x11, 59)}, {}, false, 0},
        Exchange{"OtherProductStaysSilent", Select(57203, 4711), {}, false, 0},
        Exchange{"PartsOutOfTurnStartOver",
                 std::vector<CanMessage>{MakeLssRequest32(0x41, 3306417), MakeLssRequest32(0x42, 0), MakeLssRequest32(0x43, 4711)},
                 {},
                 false,
                 0},
        Exchange{"RepeatedSelectionAnswersAgain", Select(3306417, 4711) + Select(3306417, 4711), {Selected, Selected}, true, 0},
        Exchange{"InvalidNodeIdRefused", Select(3306417, 4711) + std::vector<CanMessage>{MakeLssRequest(0x11, 0), MakeLssRequest(0x11, 128)},
                 {Selected, Refused, Refused},
                 true,
                 0},
        Exchange{"ConfigureWithoutSelectionIgnored", {MakeLssRequest(0x11, 59)}, {}, false, 0},
        Exchange{"GlobalSwitchSelectsEveryone", {MakeLssRequest(0x04, 1), MakeLssRequest(0x11, 18)}, {Accepted}, true, 18}),
    [](const ::testing::TestParamInfo<Exchange>& info) { return std::string(info.param.name); });

// The system's master against two devices at one default node id: only the
// addressed one moves, and the master ends without a complaint.
class LssMasterAndSlaves : public cantest::ItemTest {
protected:
    coredata::test::VirtualClock m_Clock;
};

TEST_F(LssMasterAndSlaves, TheAddressedDeviceTakesTheNodeIdAndTheOtherStays)
{
    Item<bool>("LegacyFirmwareDetected", false);
    LSS_Handler master;
    // The timer comes from the factory, so it runs on m_Clock, which the fixture builds before the
    // test body.
    master.SetTimer(CoreData::TimerFactory::Make(100, true));
    std::vector<CanMessage> answers;
    auto send = [&](const CanMessage& frame) { answers.push_back(frame); };
    LssSlave first(Device, send), second({0, 3306417, 0, 4712}, send);
    // Every frame the master sends reaches both slaves, as on a shared bus, and true reports it
    // sent.
    master.m_Transmit.connect([&](const CanMessage& frame) {
        first.Handle(frame);
        second.Handle(frame);
        return true;
    });

    ASSERT_TRUE(master.Start(3306417, 4712, 59));
    // Handling one answer can make the master send again and the slaves answer, so this goes in
    // passes, at most 10, until no answer is left.
    for (int pass = 0; pass < 10 && !answers.empty(); ++pass) {
        // Copied first because HandleMessage pushes new answers into the same vector.
        const auto pending = answers;
        answers.clear();
        for (const auto& answer : pending)
            master.HandleMessage(answer);
    }
    // 600 virtual ms are six ticks of the master's 100 ms timer, room for its timed steps to
    // finish.
    m_Clock.Advance(600);
    EXPECT_EQ(master.CurrentStep(), 0);
    EXPECT_EQ(second.PendingNodeId(), 59);
    EXPECT_EQ(first.PendingNodeId(), 0);
    EXPECT_FALSE(second.Selected()) << "switched back to waiting";
    // No notice was logged, so the master ended without a complaint.
    EXPECT_TRUE(m_Log.Texts(LOG_NOTICE).empty());
}

} // namespace
