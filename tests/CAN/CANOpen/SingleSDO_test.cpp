/*
 * Tests SingleSDO_Sequence, one expedited upload or download of one object on one node, driven
 * through the SdoTest fixture. A sequence is created pending, started with the fixture's sender
 * and shared 500 ms time-out timer, then fed answer frames through HandleResponse. The tests cover
 * how answers are matched and decoded into the MappedValue, how values are encoded into download
 * frames, and how a source change, trigger, reset signal, time-out or cancel moves it between
 * pending, running and complete. They also cover which failures reach m_Failed and the text of
 * Describe and the trace lines.
 */
#include "CAN/CANOpen/SingleSDO_Sequence.h"
#include "CAN/MappedConstant.h"
#include "SdoTestSupport.h"

#include <gtest/gtest.h>

namespace {

using cantest::Frame;
using cantest::NumberValue;
using Strings = std::vector<std::string>;

class SingleSdoTest : public cantest::SdoTest {
protected:
    // Creates a sequence with sub-index 0 and tracing off; the last argument of CreateUpload turns
    // the trace lines on. Completions are counted into the fixture's shared m_Completions, so a
    // test that reuses it must reset that counter.
    std::shared_ptr<SingleSDO_Sequence> Upload(std::shared_ptr<MappedValue> value, unsigned short index = 0x2001,
                                               unsigned char node = 9)
    {
        auto sequence = SingleSDO_Sequence::CreateUpload(index, 0, std::move(value), false);
        sequence->SetNodeId(node);
        CountCompletions(*sequence);
        return sequence;
    }
};

// Each case starts a fresh upload and answers it once. Completing cases assign the value exactly
// once. The rest leave it at NumberValue's default 0 and keep the sequence running until the
// time-out. The command byte's size bits only limit how many of data bytes 4 to 7 are read, never
// beyond the value's width. For example 43 with 78 56 34 12 into 32 bits gives 0x12345678, while
// 4F into 16 bits takes only 0x34.
TEST_F(SingleSdoTest, UploadAnswersDecodeFromData4OverTheValueWidth)
{
    struct Case {
        const char* what;
        unsigned width;
        bool swapped;
        CanMessage answer;
        bool completes;
        unsigned long value;
    } cases[] = {
        {"two bytes given", 16, true, Frame(0x589, {0x4B, 0x20, 0x01, 0, 0x34, 0x12, 0, 0}), true, 0x1234},
        {"four bytes given", 16, true, Frame(0x589, {0x43, 0x20, 0x01, 0, 0x34, 0x12, 0, 0}), true, 0x1234},
        {"size not given", 16, true, Frame(0x589, {0x42, 0x20, 0x01, 0, 0x34, 0x12, 0, 0}), true, 0x1234},
        {"one byte into 16 bits", 16, true, Frame(0x589, {0x4F, 0x20, 0x01, 0, 0x34, 0x12, 0, 0}), true, 0x34},
        {"two bytes into 32 bits", 32, true, Frame(0x589, {0x4B, 0x20, 0x01, 0, 0x34, 0x12, 0x56, 0x78}), true, 0x1234},
        {"four bytes into 32 bits", 32, true, Frame(0x589, {0x43, 0x20, 0x01, 0, 0x78, 0x56, 0x34, 0x12}), true, 0x12345678},
        {"one byte into 8 bits", 8, true, Frame(0x589, {0x4F, 0x20, 0x01, 0, 0xAB, 0xCD, 0, 0}), true, 0xAB},
        {"high byte first", 16, false, Frame(0x589, {0x4B, 0x20, 0x01, 0, 0x12, 0x34, 0, 0}), true, 0x1234},
        {"one byte, high byte first", 16, false, Frame(0x589, {0x4F, 0x20, 0x01, 0, 0x34, 0x12, 0, 0}), true, 0x34},
        {"segmented initiate", 16, true, Frame(0x589, {0x41, 0x20, 0x01, 0, 0x02, 0, 0, 0}), false, 0},
        {"index bytes exchanged", 16, true, Frame(0x589, {0x4B, 0x01, 0x20, 0, 0x34, 0x12, 0, 0}), false, 0},
        {"other sub-index", 16, true, Frame(0x589, {0x4B, 0x20, 0x01, 1, 0x34, 0x12, 0, 0}), false, 0},
        {"other node", 16, true, Frame(0x58A, {0x4B, 0x20, 0x01, 0, 0x34, 0x12, 0, 0}), false, 0},
        {"abort", 16, true, Frame(0x589, {0x80, 0x20, 0x01, 0, 0, 0, 0x02, 0x06}), false, 0},
        {"download answer", 16, true, Frame(0x589, {0x60, 0x20, 0x01, 0}), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto value = std::make_shared<NumberValue>(c.width, c.swapped);
        auto sequence = Upload(value);
        // The counter is shared by every sequence made in this loop, so it is cleared per case.
        m_Completions = 0;
        Start(*sequence);
        EXPECT_EQ(TakeSent(), Strings{"609: 40 20 01 00 00 00 00 00"});
        EXPECT_TRUE(sequence->IsRunning());
        // Answers that do not match are ignored rather than failing the transfer. These are an
        // initiate of a segmented upload (0x41), index bytes in the other order, another
        // sub-index, another node's 0x58A, an abort, and a download answer (0x60).
        sequence->HandleResponse(c.answer);
        EXPECT_EQ(sequence->IsComplete(), c.completes);
        EXPECT_EQ(sequence->IsRunning(), !c.completes);
        EXPECT_EQ(m_Completions, c.completes ? 1 : 0);
        EXPECT_EQ(value->assigned, c.completes ? 1 : 0);
        EXPECT_EQ(value->value, c.value);
        // Unanswered, the transfer ends by its time-out and is pending again.
        m_Clock.Advance(500);
        // The time-out only stops the running state; it does not change completion, so a completed
        // upload stays complete.
        EXPECT_FALSE(sequence->IsRunning());
        EXPECT_EQ(sequence->IsComplete(), c.completes);
    }
}

TEST_F(SingleSdoTest, DownloadSendsTheValueBytesAndCompletesOnTheDownloadAnswerOnly)
{
    // 500 to the heartbeat time 0x1017 of a CiA 301 node: index bytes swapped.
    auto sequence = SingleSDO_Sequence::CreateDownload(0x1710, 0, MappedConstant::Create(16, 500), false);
    // Node 5 puts the request on 0x605 and expects answers on 0x585.
    sequence->SetNodeId(5);
    CountCompletions(*sequence);
    EXPECT_TRUE(sequence->IsDownload());
    EXPECT_FALSE(sequence->IsBlock());
    Start(*sequence);
    EXPECT_EQ(TakeSent(), Strings{"605: 2B 17 10 00 F4 01 00 00"});
    // Neither an abort nor an upload-style answer (4B) completes a download; only 0x60 with the
    // matching index does.
    sequence->HandleResponse(Frame(0x585, {0x80, 0x17, 0x10, 0x00, 0x00, 0x00, 0x04, 0x05}));
    sequence->HandleResponse(Frame(0x585, {0x4B, 0x17, 0x10, 0x00}));
    EXPECT_FALSE(sequence->IsComplete());
    sequence->HandleResponse(Frame(0x585, {0x60, 0x17, 0x10, 0x00}));
    EXPECT_TRUE(sequence->IsComplete());
    EXPECT_FALSE(sequence->IsRunning());
    EXPECT_EQ(m_Completions, 1);

    struct Case {
        unsigned width;
        bool swapped;
        unsigned long value;
        const char* frame;
    } widths[] = {
        {1, true, 1, "605: 2F 20 05 03 80 00 00 00"},
        {1, false, 0, "605: 2F 20 05 03 00 00 00 00"},
        {4, true, 0xA, "605: 2F 20 05 03 A0 00 00 00"},
        {8, true, 0xAB, "605: 2F 20 05 03 AB 00 00 00"},
        {16, false, 0x1234, "605: 2B 20 05 03 12 34 00 00"},
        {24, true, 0x123456, "605: 27 20 05 03 56 34 12 00"},
        {32, true, 0x12345678, "605: 23 20 05 03 78 56 34 12"},
        {32, false, 0x12345678, "605: 23 20 05 03 12 34 56 78"},
    };
    for (const Case& c : widths) {
        // Sub-index 3 appears as the fourth frame byte, 03.
        auto download = SingleSDO_Sequence::CreateDownload(0x2005, 3, std::make_shared<NumberValue>(c.width, c.swapped, c.value), false);
        download->SetNodeId(5);
        Start(*download);
        EXPECT_EQ(TakeSent(), Strings{c.frame}) << c.width;
    }
}

TEST_F(SingleSdoTest, SourceChangeWhileRunningCompletesThenRunsAgainWithTheNewValue)
{
    auto source = std::make_shared<NumberValue>(16, true, 1);
    auto sequence = SingleSDO_Sequence::CreateDownload(0x2000, 0, source, false);
    sequence->SetNodeId(9);
    CountCompletions(*sequence);

    // Pending and not running: a change is left to the coming start.
    source->Change(2);
    EXPECT_FALSE(sequence->IsComplete());
    Start(*sequence);
    EXPECT_EQ(TakeSent(), Strings{"609: 2B 20 00 00 02 00 00 00"});
    // A change during the transfer does not abort it. The answer still completes it and emits
    // m_Completed, but the sequence is pending again so that the new value 3 is sent on the next
    // start.
    source->Change(3);
    sequence->HandleResponse(Frame(0x589, {0x60, 0x20, 0x00, 0x00}));
    EXPECT_EQ(m_Completions, 1);
    EXPECT_FALSE(sequence->IsComplete()) << "pending again for the new value";
    EXPECT_FALSE(sequence->IsRunning());
    Start(*sequence);
    EXPECT_EQ(TakeSent(), Strings{"609: 2B 20 00 00 03 00 00 00"});
    sequence->HandleResponse(Frame(0x589, {0x60, 0x20, 0x00, 0x00}));
    EXPECT_TRUE(sequence->IsComplete());

    // Complete: a change makes it pending at once.
    source->Change(4);
    EXPECT_FALSE(sequence->IsComplete());
    EXPECT_EQ(m_Completions, 2);
}

TEST_F(SingleSdoTest, InitialCompleteTriggerAndResetSignal)
{
    auto sequence = Upload(std::make_shared<NumberValue>(16, true));
    auto trigger = std::make_shared<CoreData::Signal>();
    auto reset = std::make_shared<CoreData::Signal>();
    sequence->SetTrigger(trigger);
    sequence->SetResetSignal(reset);

    // The initial-complete flag is what the reset signal restores. With true, the sequence waits
    // complete until the trigger makes it pending.
    sequence->SetInitialComplete(true);
    EXPECT_TRUE(sequence->IsComplete()) << "runs only when triggered";
    trigger->Emit();
    EXPECT_FALSE(sequence->IsComplete());
    reset->Emit();
    EXPECT_TRUE(sequence->IsComplete());

    sequence->SetInitialComplete(false);
    EXPECT_FALSE(sequence->IsComplete());
    // SetComplete(true) emits m_Completed like an answered transfer does, yet the reset signal
    // still brings back the initial state, here pending.
    sequence->SetComplete(true);
    EXPECT_EQ(m_Completions, 1);
    reset->Emit();
    EXPECT_FALSE(sequence->IsComplete());

    // Signals that outlive the sequence call nothing.
    sequence.reset();
    trigger->Emit();
    reset->Emit();
}

TEST_F(SingleSdoTest, TimeOutCancelAndTwoSequencesSharingOneTimer)
{
    auto first = Upload(std::make_shared<NumberValue>(16, true), 0x2001);
    auto second = Upload(std::make_shared<NumberValue>(16, true), 0x2002);

    Start(*first);
    // The time-out fires at exactly 500 ms, not at 499. It leaves the upload not running and still
    // pending for a later start.
    m_Clock.Advance(499);
    EXPECT_TRUE(first->IsRunning());
    m_Clock.Advance(1);
    EXPECT_FALSE(first->IsRunning());
    EXPECT_FALSE(first->IsComplete());

    // The second start takes the timer over, for a full period from its start.
    Start(*first);
    m_Clock.Advance(200);
    // At 200 ms the second start restarts the one shared timer, so it expires at 700 ms. The first
    // sequence's own expiry at 500 ms never comes, and at 700 ms only the second stops.
    Start(*second);
    m_Clock.Advance(300);
    EXPECT_TRUE(first->IsRunning()) << "its expiry went to the second";
    EXPECT_TRUE(second->IsRunning());
    m_Clock.Advance(200);
    EXPECT_FALSE(second->IsRunning());
    EXPECT_TRUE(first->IsRunning());

    // CancelSDO both stops the transfer and disables the shared timer, so no later expiry can
    // reach any sequence.
    first->CancelSDO();
    EXPECT_FALSE(first->IsRunning());
    EXPECT_FALSE(m_Timeout->IsEnabled());
}

// The time-out of a running transfer is its failure, reported with the abort code the
// node answered it with; the abort itself changes nothing else.
TEST_F(SingleSdoTest, TimeOutReportsTheFailureWithTheNodesAbortCode)
{
    // A failure is reported only when the time-out ends a running transfer. It carries the abort
    // code, low byte first from bytes 4 to 7 (00 00 02 06 gives 06020000), only if the abort
    // matched this node, index and sub-index; otherwise it is "none". An answer or a cancel before
    // the expiry leaves nothing running, so no failure is reported.
    const struct {
        const char* name;
        std::vector<CanMessage> answers;
        bool cancel;
        Strings failures;
    } cases[] = {
        {"no answer", {}, false, {"none"}},
        {"abort of the object", {Frame(0x589, {0x80, 0x20, 0x01, 0, 0x00, 0x00, 0x02, 0x06})}, false, {"06020000"}},
        {"abort of another object", {Frame(0x589, {0x80, 0x20, 0x02, 0, 0x00, 0x00, 0x02, 0x06})}, false, {"none"}},
        {"abort of another node", {Frame(0x58A, {0x80, 0x20, 0x01, 0, 0x00, 0x00, 0x02, 0x06})}, false, {"none"}},
        {"abort, then the answer", {Frame(0x589, {0x80, 0x20, 0x01, 0, 0x11, 0x00, 0x09, 0x06}),
                                    Frame(0x589, {0x4B, 0x20, 0x01, 0, 0x34, 0x12})}, false, {}},
        {"answered: the late expiry is no failure", {Frame(0x589, {0x4B, 0x20, 0x01, 0, 0x34, 0x12})}, false, {}},
        {"cancelled by its owner", {}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sequence = Upload(std::make_shared<NumberValue>(16, true));
        m_Failures.clear();
        RecordFailures(*sequence);
        Start(*sequence);
        for (const auto& answer : c.answers)
            sequence->HandleResponse(answer);
        if (c.cancel)
            sequence->CancelSDO();
        // An empty expected failure list means the transfer already ended by an answer or a cancel
        // before the clock advances.
        EXPECT_EQ(sequence->IsRunning(), !c.failures.empty()) << "an abort leaves the transfer to its time-out";
        m_Clock.Advance(500);
        EXPECT_EQ(m_Failures, c.failures);
        EXPECT_FALSE(sequence->IsRunning());
    }
    // An abort noted in one attempt is not carried into the next.
    auto sequence = Upload(std::make_shared<NumberValue>(16, true));
    m_Failures.clear();
    RecordFailures(*sequence);
    Start(*sequence);
    sequence->HandleResponse(Frame(0x589, {0x80, 0x20, 0x01, 0, 0x00, 0x00, 0x02, 0x06}));
    m_Clock.Advance(500);
    // The second attempt gets no answer, so its failure is "none": the abort code noted in the
    // first attempt is cleared at the start.
    Start(*sequence);
    m_Clock.Advance(500);
    EXPECT_EQ(m_Failures, (Strings{"06020000", "none"}));
}

TEST_F(SingleSdoTest, DescribeNamesNodeAndIndexInHexadecimal)
{
    auto sequence = Upload(std::make_shared<NumberValue>(16, true), 0x2005);
    // Describe writes the node in decimal and the index in lower-case hexadecimal without leading
    // zeros, so 0x0A1F gives "a1f".
    EXPECT_EQ(sequence->Describe(), "(Node = 9; Index = 2005)");
    sequence->SetNodeId(127);
    auto other = SingleSDO_Sequence::CreateDownload(0x0A1F, 0, MappedConstant::Create(8, 1), false);
    other->SetNodeId(12);
    EXPECT_EQ(other->Describe(), "(Node = 12; Index = a1f)");
}

TEST_F(SingleSdoTest, TraceLinesOnlyWhenAsked)
{
    auto quiet = Upload(std::make_shared<NumberValue>(16, true), 0x2005);
    Start(*quiet);
    m_Clock.Advance(500);
    // With tracing off, neither the start nor the time-out writes a line.
    EXPECT_TRUE(m_Log.Texts(LOG_ERR).empty());

    auto traced = SingleSDO_Sequence::CreateUpload(0x2005, 0, std::make_shared<NumberValue>(16, true), true);
    traced->SetNodeId(9);
    Start(*traced);
    // An all-default frame from node 9 is handled, which writes the HandleUpload line, but it does
    // not complete the upload, so the time-out line follows. All three lines are logged at
    // LOG_ERR.
    traced->HandleResponse(Frame(0x589));
    m_Clock.Advance(500);
    EXPECT_EQ(m_Log.Texts(LOG_ERR), (Strings{"SingleSDO_Sequence::SendUpload(Node = 9; Index = 2005)",
                                             "SingleSDO_Sequence::HandleUpload(Node = 9; Index = 2005)",
                                             " SingleSDO_Sequence::Timeout: (Node = 9; Index = 2005)"}));
}

} // namespace
