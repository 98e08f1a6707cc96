/*
 * Drives BlockSDO_Sequence block downloads and uploads for node 9 through the SdoTest fixture. A
 * test starts a sequence, takes the frames it sent as text, and feeds server answers on 0x589
 * through HandleResponse. It advances the fixture's virtual clock to reach the 500 ms time-out.
 * Downloads read their bytes from a test Serializer, and uploads hand the received bytes to one,
 * whose delivered list records each completed transfer. The expected frames fix the segment
 * numbering, the byte count in the end frame, the CRC table chosen by the legacy condition, the
 * limits on block size and upload length, and what a failed attempt reports.
 */
#include "CAN/CANOpen/BlockSDO_Sequence.h"
#include "CAN/CRC16.h"
#include "CoreData/Conditions/FalseCondition.h"
#include "CoreData/Conditions/TrueCondition.h"
#include "SdoTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <numeric>

namespace {

using cantest::Frame;
using Bytes = std::vector<unsigned char>;
using cantest::Serializer;
using Strings = std::vector<std::string>;

// Returns length bytes counting up from 0xD0, so each byte in a frame shows its offset. The
// unsigned char wraps, so index 48 (0xD0 + 48 = 0x100) is 0x00 again.
Bytes Counting(std::size_t length)
{
    Bytes bytes(length);
    std::iota(bytes.begin(), bytes.end(), static_cast<unsigned char>(0xD0));
    return bytes;
}

// Builds sequences for object index 0x1F51 at node 9, so requests go out on 0x609 (0x600 plus the
// node, as 0x60c for node 12 below). Each new sequence replaces m_Serializer, so a test reads the
// serializer of the sequence it built last.
class BlockSdoTest : public cantest::SdoTest {
protected:
    // Creates a download of data with the verbose flag off. The legacy condition picks the CRC
    // table and is false by default. CountCompletions feeds m_Completions, which the tests read
    // after the end.
    std::shared_ptr<BlockSDO_Sequence> Download(Bytes data, CoreData::ConditionPtr legacy = CoreData::MakeFalseCondition())
    {
        m_Serializer = std::make_shared<Serializer>(std::move(data));
        auto sequence = BlockSDO_Sequence::CreateDownload(0x1F51, m_Serializer, std::move(legacy), false);
        sequence->SetNodeId(9);
        CountCompletions(*sequence);
        return sequence;
    }
    // Creates an upload that asks for blockSize segments per block; the Serializer starts empty
    // and gathers what the transfer delivers.
    std::shared_ptr<BlockSDO_Sequence> Upload(unsigned blockSize = 1)
    {
        m_Serializer = std::make_shared<Serializer>();
        auto sequence = BlockSDO_Sequence::CreateUpload(0x1F51, blockSize, m_Serializer, CoreData::MakeFalseCondition(), false);
        sequence->SetNodeId(9);
        CountCompletions(*sequence);
        return sequence;
    }
    // Frames a server answer for node 9 on identifier 0x589 with the given leading data bytes.
    static CanMessage Answer(std::initializer_list<unsigned> bytes) { return Frame(0x589, bytes); }

    // Serializer of the sequence made last by Download or Upload; for an upload, its delivered
    // list holds each completed transfer.
    std::shared_ptr<Serializer> m_Serializer;
};

TEST_F(BlockSdoTest, DownloadOfTenBytesInOneBlock)
{
    auto sequence = Download(Counting(10));
    EXPECT_TRUE(sequence->IsBlock());
    EXPECT_TRUE(sequence->IsDownload());
    Start(*sequence);
    // The initiate request carries the index as 1F 51 and the length 10 as 0A in byte 4.
    EXPECT_EQ(TakeSent(), Strings{"609: C6 1F 51 00 0A 00 00 00"});

    // The server grants 127 segments per block, so all 10 bytes fit into one block.
    sequence->HandleResponse(Answer({0xA4, 0x1F, 0x51, 0x00, 127}));
    // Ten bytes make two segments. The first is sequence number 1 with D0 to D6. The second is
    // 0x82, which is 2 with bit 7 marking the last segment, carrying the remaining three bytes and
    // zero padding.
    EXPECT_EQ(TakeSent(), (Strings{"609: 01 D0 D1 D2 D3 D4 D5 D6", "609: 82 D7 D8 D9 00 00 00 00"}));

    sequence->HandleResponse(Answer({0xA2, 1, 127})); // confirms one of two: ignored
    EXPECT_TRUE(TakeSent().empty());
    // Only an acknowledgement of both segments ends the block, and the end frame follows at once.
    sequence->HandleResponse(Answer({0xA2, 2, 127}));
    const auto end = TakeSent();
    ASSERT_EQ(end.size(), 1u);
    // 0xCD is 0xC1 with 3 << 2: bits 2 to 4 carry 3, the number of bytes in the last segment.
    EXPECT_EQ(end[0].substr(0, 7), "609: CD");

    // The server's end answer completes the sequence, which then stops running and counts one
    // completion.
    sequence->HandleResponse(Answer({0xA1}));
    EXPECT_TRUE(sequence->IsComplete());
    EXPECT_FALSE(sequence->IsRunning());
    EXPECT_EQ(m_Completions, 1);
}

TEST_F(BlockSdoTest, DownloadEndFrameCountsTheBytesOfTheLastSegment)
{
    // Bits 2 to 4 of the end frame carry the length modulo 7. Fourteen bytes fill two segments and
    // give 0 (0xC1), 20 give 6 (0xD9), and 15 give 1 (0xC5). An empty download still sends one
    // segment 0x80 and ends with CRC 00 00.
    struct Case {
        std::size_t length;
        unsigned blockSize;
        Strings segments; // first bytes of each block's segments, block by block
        const char* end;
    } cases[] = {
        {14, 127, {"01 82"}, "609: C1"},
        {0, 127, {"80"}, "609: C1 00 00"},
        {20, 1, {"81", "81", "81"}, "609: D9"},
        {15, 2, {"01 82", "81"}, "609: C5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        auto sequence = Download(Counting(c.length));
        Start(*sequence);
        TakeSent();
        sequence->HandleResponse(Answer({0xA4, 0x1F, 0x51, 0x00, c.blockSize}));
        for (std::size_t block = 0; block < c.segments.size(); ++block) {
            std::string heads;
            const auto sent = TakeSent();
            for (const auto& frame : sent)
                heads += (heads.empty() ? "" : " ") + frame.substr(5, 2);
            EXPECT_EQ(heads, c.segments[block]) << "block " << block;
            // Each next block takes its size from byte 2 of the acknowledgement; the
            // empty block has no segment to confirm.
            const unsigned confirmed = heads == "80" ? 0 : static_cast<unsigned>(sent.size());
            sequence->HandleResponse(Answer({0xA2, confirmed, c.blockSize}));
        }
        const auto end = TakeSent();
        ASSERT_EQ(end.size(), 1u);
        // Only as many leading characters as the case gives are compared, so the CRC bytes after
        // them are not checked here.
        EXPECT_EQ(end[0].substr(0, std::string(c.end).size()), c.end);
        sequence->HandleResponse(Answer({0xA1}));
        EXPECT_TRUE(sequence->IsComplete());
    }
}

// For the single byte 0x7A the two tables give different CRCs, while for the digits 1 to 9 both
// give C3 31. The CRC is read from bytes 1 and 2 of the end frame.
TEST_F(BlockSdoTest, CrcTableFollowsTheLegacyCondition)
{
    struct Case {
        Bytes data;
        bool legacy;
        const char* crc;
    } cases[] = {
        {{0x7A}, false, "DD DF"},
        {{0x7A}, true, "FD DF"},
        {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, false, "C3 31"},
        {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, true, "C3 31"},
    };
    for (const Case& c : cases) {
        auto sequence = Download(c.data, c.legacy ? CoreData::MakeTrueCondition() : CoreData::MakeFalseCondition());
        Start(*sequence);
        sequence->HandleResponse(Answer({0xA4, 0x1F, 0x51, 0x00, 127}));
        TakeSent();
        // Nine bytes need two segments and one byte needs one; acknowledging all of them brings
        // the end frame.
        sequence->HandleResponse(Answer({0xA2, 1 + (c.data.size() > 7 ? 1u : 0u), 127}));
        const auto end = TakeSent();
        ASSERT_EQ(end.size(), 1u);
        EXPECT_EQ(end[0].substr(8, 5), c.crc) << end[0];
    }
}

TEST_F(BlockSdoTest, UploadOfFifteenBytesInBlocksOfOneSegment)
{
    auto sequence = Upload(1);
    EXPECT_FALSE(sequence->IsDownload());
    Start(*sequence);
    // Byte 4 holds the block size asked for, 1 here.
    EXPECT_EQ(TakeSent(), Strings{"609: A4 1F 51 00 01 00 00 00"});
    sequence->HandleResponse(Answer({0xC6, 0x1F, 0x51, 0x00, 15, 0, 0, 0}));
    // After the server's initiate answer with length 15, the client sends its start request and
    // waits for segments.
    EXPECT_EQ(TakeSent(), Strings{"609: A3 00 00 00 00 00 00 00"});

    const Bytes data = Counting(15);
    // A segment without bit 7 is stored but not acknowledged; segment 0 has no place.
    sequence->HandleResponse(Answer({0x00, 1, 2, 3, 4, 5, 6, 7}));
    sequence->HandleResponse(Answer({0x01, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(TakeSent().empty());
    // At 499 ms the transfer still runs, one short of the 500 ms time-out reached in the tests
    // below.
    m_Clock.Advance(499);
    EXPECT_TRUE(sequence->IsRunning());

    // Each whole block is acknowledged with count 1 and block size 1.
    sequence = Upload(1);
    Start(*sequence);
    sequence->HandleResponse(Answer({0xC6, 0x1F, 0x51, 0x00, 15, 0, 0, 0}));
    TakeSent();
    for (int block = 0; block < 3; ++block) {
        CanMessage segment = Answer({0x81});
        for (int i = 0; i < 7 && block * 7 + i < 15; ++i)
            segment.m_Data[1 + i] = data[static_cast<std::size_t>(block * 7 + i)];
        sequence->HandleResponse(segment);
        EXPECT_EQ(TakeSent(), Strings{"609: A2 01 01 00 00 00 00 00"}) << block;
    }
    // The end answer with the CRC of the 15 bytes (2 bytes of the last segment used).
    const unsigned crc = CRC16::Compute(data.data(), 15);
    sequence->HandleResponse(Answer({0xC1 | (5 << 2), crc & 0xFFu, crc >> 8u}));
    EXPECT_EQ(TakeSent(), Strings{"609: A1 00 00 00 00 00 00 00"});
    // The 15 bytes reach the serializer in one piece, and only after the CRC matched.
    ASSERT_EQ(m_Serializer->delivered.size(), 1u);
    EXPECT_EQ(m_Serializer->delivered[0], data);
    EXPECT_TRUE(sequence->IsComplete());
    EXPECT_FALSE(sequence->IsRunning());
    EXPECT_EQ(m_Completions, 1);
    m_Clock.Advance(1000);
    EXPECT_TRUE(TakeSent().empty()) << "a finished upload leaves the timer stopped";
}

TEST_F(BlockSdoTest, UploadWithAWrongCrcIsNotDeliveredAndIsAbortedAtTheTimeOut)
{
    auto sequence = Upload(1);
    Start(*sequence);
    sequence->HandleResponse(Answer({0xC6, 0x1F, 0x51, 0x00, 3, 0, 0, 0}));
    sequence->HandleResponse(Answer({0x81, 1, 2, 3}));
    TakeSent();
    // A zero CRC does not match the three data bytes, so nothing is delivered and the sequence
    // keeps running until its time-out.
    sequence->HandleResponse(Answer({0xD1, 0x00, 0x00}));
    EXPECT_TRUE(m_Serializer->delivered.empty());
    EXPECT_FALSE(sequence->IsComplete());
    EXPECT_TRUE(sequence->IsRunning());
    // At the time-out the client sends an abort for index 1F51 and stops.
    m_Clock.Advance(500);
    EXPECT_EQ(TakeSent(), Strings{"609: 80 1F 51 00 05 04 00 00"});
    EXPECT_FALSE(sequence->IsRunning());
    // From the start again.
    Start(*sequence);
    EXPECT_EQ(TakeSent(), Strings{"609: A4 1F 51 00 01 00 00 00"});
}

TEST_F(BlockSdoTest, ServerAbortThenTimeOutLeavesADownloadInItsInitiateStateWithoutAFrame)
{
    auto sequence = Download(Counting(10));
    Start(*sequence);
    sequence->HandleResponse(Answer({0xA4, 0x1F, 0x51, 0x00, 127}));
    TakeSent();
    // A server abort alone does not end the sequence. The time-out does, and no abort frame is
    // sent back to the server.
    sequence->HandleResponse(Answer({0x80, 0x1F, 0x51, 0x00, 0x00, 0x00, 0x04, 0x05}));
    EXPECT_TRUE(sequence->IsRunning());
    EXPECT_FALSE(sequence->IsComplete());
    m_Clock.Advance(500);
    EXPECT_FALSE(sequence->IsRunning());
    EXPECT_TRUE(TakeSent().empty());
    Start(*sequence);
    EXPECT_EQ(TakeSent(), Strings{"609: C6 1F 51 00 0A 00 00 00"});

    // Cancelled, an upload tells the server.
    auto upload = Upload(1);
    Start(*upload);
    TakeSent();
    upload->CancelSDO();
    EXPECT_EQ(TakeSent(), Strings{"609: 80 1F 51 00 05 04 00 00"});
    EXPECT_FALSE(upload->IsRunning());
}

TEST_F(BlockSdoTest, ImpossibleBlockSizesAndLengthsFailTheTransfer)
{
    // Granted block sizes outside 1 to 127 are refused: no segment is sent and the time-out ends
    // the attempt.
    for (unsigned granted : {0u, 128u, 200u}) {
        auto sequence = Download(Counting(10));
        Start(*sequence);
        TakeSent();
        sequence->HandleResponse(Answer({0xA4, 0x1F, 0x51, 0x00, granted}));
        EXPECT_TRUE(TakeSent().empty()) << granted;
        EXPECT_FALSE(sequence->IsComplete());
        m_Clock.Advance(500);
        EXPECT_FALSE(sequence->IsRunning());
    }
    // In an acknowledgement.
    auto sequence = Download(Counting(20));
    Start(*sequence);
    sequence->HandleResponse(Answer({0xA4, 0x1F, 0x51, 0x00, 1}));
    TakeSent();
    // A block size of 0 in an acknowledgement is refused the same way: no next block goes out.
    sequence->HandleResponse(Answer({0xA2, 1, 0}));
    EXPECT_TRUE(TakeSent().empty());

    // An upload longer than the limit.
    for (unsigned long length : {0xFFFFFFFFul, 65537ul}) {
        auto upload = Upload(1);
        Start(*upload);
        TakeSent();
        // The length goes into bytes 4 to 7, low byte first.
        upload->HandleResponse(Answer({0xC6, 0x1F, 0x51, 0x00, unsigned(length & 0xFF), unsigned((length >> 8) & 0xFF),
                                       unsigned((length >> 16) & 0xFF), unsigned(length >> 24)}));
        EXPECT_TRUE(TakeSent().empty()) << length;
        EXPECT_FALSE(upload->IsComplete());
    }
    // The limit is raised to 70000 through the environment before the sequence is made. At that
    // limit 65537 (01 00 01 00) is accepted and the start request goes out. The variable is
    // removed again afterwards.
    setenv("COREDATA_SDO_BLOCK_UPLOAD_LIMIT", "70000", 1);
    auto upload = Upload(1);
    Start(*upload);
    TakeSent();
    upload->HandleResponse(Answer({0xC6, 0x1F, 0x51, 0x00, 0x01, 0x00, 0x01, 0x00}));
    EXPECT_EQ(TakeSent(), Strings{"609: A3 00 00 00 00 00 00 00"});
    unsetenv("COREDATA_SDO_BLOCK_UPLOAD_LIMIT");
    // Six error lines: three refused grants, the refused acknowledgement and the two refused
    // upload lengths.
    EXPECT_EQ(m_Log.Texts(LOG_ERR).size(), 6u);
}

// Every attempt that ends without completing is reported at its time-out: with the
// server's abort code, the CiA 301 code of what this side found wrong, or none.
TEST_F(BlockSdoTest, FailuresAreReportedAtTheTimeOutWithTheirAbortCode)
{
    const struct {
        const char* name;
        bool upload;
        std::vector<CanMessage> answers;
        Strings failures;
    } cases[] = {
        {"no answer", false, {}, {"none"}},
        {"server abort", false, {Answer({0xA4, 0x1F, 0x51, 0x00, 127}), Answer({0x80, 0x1F, 0x51, 0x00, 0x00, 0x00, 0x02, 0x06})},
         {"06020000"}},
        {"block size granted outside 1..127", false, {Answer({0xA4, 0x1F, 0x51, 0x00, 0})}, {"05040002"}},
        {"upload longer than the limit", true, {Answer({0xC6, 0x1F, 0x51, 0x00, 0xFF, 0xFF, 0xFF, 0xFF})}, {"05040005"}},
        {"wrong CRC", true,
         {Answer({0xC6, 0x1F, 0x51, 0x00, 3, 0, 0, 0}), Answer({0x81, 1, 2, 3}), Answer({0xD1, 0x00, 0x00})},
         {"05040004"}},
        {"completed", false,
         {Answer({0xA4, 0x1F, 0x51, 0x00, 127}), Answer({0xA2, 2, 127}), Answer({0xA1, 0x1F, 0x51, 0x00})}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sequence = c.upload ? Upload(1) : Download(Counting(10));
        // Failures are cleared for each case, and only the new sequence is recorded.
        m_Failures.clear();
        RecordFailures(*sequence);
        Start(*sequence);
        for (const auto& answer : c.answers)
            sequence->HandleResponse(answer);
        // 500 ms reaches the time-out of every case; the completed download reports nothing.
        m_Clock.Advance(500);
        EXPECT_EQ(m_Failures, c.failures);
        EXPECT_FALSE(sequence->IsRunning());
    }
    m_Log.Clear();
}

TEST_F(BlockSdoTest, DescribeAndVerboseLines)
{
    auto sequence = Download(Counting(3));
    sequence->SetNodeId(12);
    // Describe shows the node in decimal and the index in lowercase hex.
    EXPECT_EQ(sequence->Describe(), "(Node = 12; Index = 1f51)");
    auto verbose = BlockSDO_Sequence::CreateDownload(0x2000, std::make_shared<Serializer>(Counting(3)),
                                                     CoreData::MakeFalseCondition(), true);
    verbose->SetNodeId(12);
    EXPECT_EQ(verbose->Describe(), "(Node = 12; Index = 2000)");
    // With the verbose flag the start writes LOG_ERR lines naming the state and method; 0x60c is
    // 0x600 plus node 12.
    Start(*verbose);
    const auto lines = m_Log.Texts(LOG_ERR);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "InitiateBlockSequenceState::SendDownload(Node = 12; Index = 2000)");
    const std::string sending = "InitiateBlockSequenceState::SendDownload(Node = 12; Index = 2000):  Sending... Message Identifier = 0x60c";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(sending, 0) == 0; }));
}

} // namespace
