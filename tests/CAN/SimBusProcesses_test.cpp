/*
 * Runs the simulated-bus dump and send programs as child processes against peers in the test
 * process. The dump's output file is polled until it has the expected number of lines, and each
 * line is parsed down to its frame text. A listener device reads back what the send program puts
 * on the bus. Peers are counted by their FIFOs in the bus folder, so processes joining, leaving,
 * stalling or dying can be seen from outside.
 */
#include "CAN/LinCAN.h"
#include "kit/Settings.h"

#include "SimBusFixture.h"
#include "support/Process.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

using cantest::NumberOf;
using cantest::Numbered;
using cantest::RawFrame;
using coredata::test::BackgroundProcess;
using coredata::test::BuiltProgram;
using coredata::test::ReadFile;
using coredata::test::RunProcess;
using coredata::test::WaitUntil;
using kit::Interfaces::CAN::ICanDevice;
using kit::Interfaces::CAN::SimCanDevice;

class SimBusProcessesTest : public cantest::SimBusTest {
protected:
    // The dump program on a bus, its output in a file.
    std::unique_ptr<BackgroundProcess> StartDump(const std::string& device, const std::string& output)
    {
        // exec makes the shell become the dump program, so signals sent to the background process
        // reach the dump itself.
        const std::string command = "exec " + kit::Settings::ShellQuote(BuiltProgram("tools/candump-sim")) + " " + kit::Settings::ShellQuote(device) +
                                    " > " + kit::Settings::ShellQuote(output);
        return std::make_unique<BackgroundProcess>(std::vector<std::string>{"/bin/sh", "-c", command});
    }

    // Reads the whole file each call, as the tests poll it while the dump writes.
    static std::vector<std::string> Lines(const std::string& path)
    {
        std::vector<std::string> lines;
        std::istringstream text(ReadFile(path));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }
};

// The frame text of a dump line "(sec.usec) can0 181#0102"; empty when the line has another form.
std::string FrameText(const std::string& line, const std::string& interfaceName)
{
    // True when [from, to) is non-empty, inside the line and all digits: the first non-digit at or
    // after from must lie at or beyond to.
    auto digits = [&line](size_t from, size_t to) {
        return to > from && to <= line.size() && line.find_first_not_of("0123456789", from) >= to;
    };
    const size_t dot = line.find('.');
    const size_t close = line.find(") ");
    const std::string head = ") " + interfaceName + " ";
    // For "(12.345678) can0 181#0102" the dot is at 3 and ") " at 10, so the microseconds must be
    // exactly six digits; seconds, microseconds and interface are checked before "181#0102" is
    // taken.
    if (line.empty() || line[0] != '(' || dot == std::string::npos || !digits(1, dot) || close != dot + 7 || !digits(dot + 1, close) ||
        line.compare(close, head.size(), head) != 0)
        return "";
    const std::string frame = line.substr(close + head.size());
    // Only uppercase hex and '#' pass, so any other text makes the comparison fail.
    if (frame.find('#') == std::string::npos || frame.find_first_not_of("0123456789ABCDEF#") != std::string::npos)
        return "";
    return frame;
}

std::string NumberedText(unsigned number)
{
    char text[32];
    // 258 is 0x0102, giving "181#0102000000000000".
    std::snprintf(text, sizeof text, "181#%02X%02X000000000000", number >> 8, number & 0xFF);
    return text;
}

TEST_F(SimBusProcessesTest, DumpPrintsEveryFrameInOrderInTheCandumpLogFormat)
{
    const std::string output = m_Dir.File("dump.log");
    LinCAN bus("sim:can0");
    auto dump = StartDump("sim:can0", output);
    // The bus and the dump are the two peers; frames sent before the dump has joined would not
    // reach it.
    ASSERT_TRUE(WaitUntil([&] { return PeerCount("can0") == 2; }));

    CanMessage frame;
    frame.m_Id = 0x181;
    for (unsigned char i = 0; i < 8; ++i)
        frame.m_Data[i] = static_cast<unsigned char>(i + 1);
    ASSERT_TRUE(bus.Send(frame));
    const unsigned count = 1000;
    // Bytes 2 to 7 still hold the first frame's 3 to 8, so they are zeroed to match NumberedText.
    for (unsigned i = 0; i < count; ++i) {
        frame.m_Data[0] = static_cast<unsigned char>(i >> 8);
        frame.m_Data[1] = static_cast<unsigned char>(i & 0xFF);
        for (unsigned j = 2; j < 8; ++j)
            frame.m_Data[j] = 0;
        ASSERT_TRUE(bus.Send(frame));
    }
    {
        // Scoped so this peer leaves again; the third byte lies beyond the length of 2 and is not
        // printed, and a length of 0 prints nothing after '#'.
        SimCanDevice raw("can0");
        ASSERT_TRUE(raw.Write(RawFrame(0x12345678 | CAN_EFF_FLAG, 2, {0x11, 0x22, 0x33})));
        ASSERT_TRUE(raw.Write(RawFrame(0x7FF, 0)));
    }
    // One line for the first frame, 1000 numbered ones and the raw peer's two.
    ASSERT_TRUE(WaitUntil([&] { return Lines(output).size() == count + 3; })) << Lines(output).size();

    const auto lines = Lines(output);
    EXPECT_EQ(FrameText(lines[0], "can0"), "181#0102030405060708") << lines[0];
    for (unsigned i = 0; i < count; ++i)
        ASSERT_EQ(FrameText(lines[i + 1], "can0"), NumberedText(i)) << lines[i + 1];
    // The extended flag does not show in the text, only the identifier's eight digits.
    EXPECT_EQ(FrameText(lines[count + 1], "can0"), "12345678#1122");
    EXPECT_EQ(FrameText(lines[count + 2], "can0"), "7FF#");

    // The sender hears none of its own frames (the raw peer's two reach it).
    CanMessage received;
    EXPECT_TRUE(bus.Receive(received));
    EXPECT_TRUE(bus.Receive(received));
    EXPECT_FALSE(bus.Receive(received));

    // Stopped, the dump leaves the bus.
    dump->Kill(SIGTERM);
    // The dump exits with 0 on SIGTERM and its FIFO is gone, leaving only the bus.
    EXPECT_EQ(dump->Wait(), 0);
    EXPECT_EQ(PeerCount("can0"), 1);
}

TEST_F(SimBusProcessesTest, SendProgramPutsCansendFramesOnTheBus)
{
    // Eight-digit identifiers are extended even when the value is small; lowercase hex and '.'
    // between bytes are accepted.
    struct Case {
        const char* text;
        can_frame expected;
    } cases[] = {
        {"181#0102", RawFrame(0x181, 2, {0x01, 0x02})},
        {"7ff#", RawFrame(0x7FF, 0)},
        {"000#8112", RawFrame(0x000, 2, {0x81, 0x12})},
        {"18FF0001#1122334455667788", RawFrame(0x18FF0001 | CAN_EFF_FLAG, 8, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88})},
        {"00000181#aa.bb.cc", RawFrame(0x181 | CAN_EFF_FLAG, 3, {0xAA, 0xBB, 0xCC})},
        {"18F00503#FFFFFF", RawFrame(0x18F00503 | CAN_EFF_FLAG, 3, {0xFF, 0xFF, 0xFF})},
    };
    SimCanDevice listener("can0");
    for (const Case& c : cases) {
        auto result = RunProcess({BuiltProgram("tools/cansend-sim"), "sim:can0", c.text});
        ASSERT_EQ(result.exitStatus, 0) << c.text << ": " << result.err;
        can_frame frame{};
        ASSERT_EQ(listener.Read(frame), ICanDevice::ReadResult::Frame) << c.text;
        EXPECT_EQ(frame.can_id, c.expected.can_id) << c.text;
        EXPECT_EQ(frame.can_dlc, c.expected.can_dlc) << c.text;
        EXPECT_EQ(std::memcmp(frame.data, c.expected.data, 8), 0) << c.text;
    }
    // Each run left the bus again.
    EXPECT_EQ(PeerCount("can0"), 1);
}

TEST_F(SimBusProcessesTest, SendProgramRefusesWhatIsNotAFrame)
{
    SimCanDevice listener("can0");
    const std::vector<std::vector<std::string>> calls = {
        {"sim:can0", "181"},                       // no '#'
        {"sim:can0", "1810#00"},                   // four digits
        {"sim:can0", "800#00"},                    // standard identifier too large
        {"sim:can0", "20000000#00"},               // extended identifier too large
        {"sim:can0", "1G1#00"},                    // not hex
        {"sim:can0", "181#010"},                   // half a byte
        {"sim:can0", "181#010203040506070809"},    // nine bytes
        {"sim:can0", "181#R"},                     // remote request
        {"sim:can0", "181##0"},                    // CAN FD
        {"sim:can0"},                              // no frame
        {"nobus", "181#00"},                       // unknown device
    };
    for (const auto& arguments : calls) {
        std::vector<std::string> argv = {BuiltProgram("tools/cansend-sim")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        auto result = RunProcess(argv);
        // Each refusal exits with 1 and an error message; the last argument labels a failure.
        EXPECT_EQ(result.exitStatus, 1) << arguments.back();
        EXPECT_FALSE(result.err.empty()) << arguments.back();
    }
    can_frame frame;
    // No refused call put anything on the bus.
    EXPECT_EQ(listener.Read(frame), ICanDevice::ReadResult::Empty);
}

TEST_F(SimBusProcessesTest, StoppedReaderProcessDoesNotHoldUpTheWriter)
{
    const std::string output = m_Dir.File("dump.log");
    SimCanDevice sender("can0"), reader("can0");
    auto dump = StartDump("sim:can0", output);
    // Sender, reader and dump; the dump is then stopped so its queue fills.
    ASSERT_TRUE(WaitUntil([&] { return PeerCount("can0") == 3; }));
    dump->Kill(SIGSTOP);

    const unsigned count = 10000;
    unsigned next = 0;
    can_frame frame;
    for (unsigned i = 0; i < count; ++i) {
        ASSERT_TRUE(sender.Write(Numbered(i)));
        // The reader drains after every write, so only the stopped dump misses frames.
        while (reader.Read(frame) == ICanDevice::ReadResult::Frame)
            ASSERT_EQ(NumberOf(frame), next++);
    }
    EXPECT_EQ(next, count);
    const auto missed = sender.DroppedFrames();
    // These are the frames the dump's full queue refused.
    ASSERT_GT(missed, 0u);

    // Going on, the dump prints the frames its queue kept: the oldest, in order.
    dump->Kill(SIGCONT);
    // The dump's queue took the oldest frames until full, so it prints 0 to kept-1.
    const size_t kept = count - missed;
    ASSERT_TRUE(WaitUntil([&] { return Lines(output).size() == kept; })) << Lines(output).size();
    const auto lines = Lines(output);
    for (unsigned i = 0; i < kept; ++i)
        ASSERT_EQ(FrameText(lines[i], "can0"), NumberedText(i)) << lines[i];
}

TEST_F(SimBusProcessesTest, PeerProcessKilledWhileTheSenderKnowsItIsForgotten)
{
    SimCanDevice sender("can0"), reader("can0");
    auto dump = StartDump("sim:can0", m_Dir.File("dump.log"));
    ASSERT_TRUE(WaitUntil([&] { return PeerCount("can0") == 3; }));
    // Written while the dump is alive, so the sender has already reached its FIFO.
    ASSERT_TRUE(sender.Write(Numbered(0)));
    dump->Kill(SIGKILL);
    dump->Wait();

    // The write to the dead peer raises no SIGPIPE here; its FIFO is removed.
    ASSERT_TRUE(sender.Write(Numbered(1)));
    // The dead peer leaves the count and adds nothing to the dropped frames.
    EXPECT_EQ(PeerCount("can0"), 2);
    EXPECT_EQ(sender.DroppedFrames(), 0u);
    can_frame frame;
    ASSERT_EQ(reader.Read(frame), ICanDevice::ReadResult::Frame);
    ASSERT_EQ(reader.Read(frame), ICanDevice::ReadResult::Frame);
    EXPECT_EQ(NumberOf(frame), 1u);
}

} // namespace
