/*
 * Drives J1939 decoding through a dummy bus: frames queued on DummyICANBus are delivered by
 * OnReady to a J1939MessageProcessor holding a J1939Mapping. The mapping writes the speed, gear,
 * reverse and inactivity items and writes a CSV log with CR LF line ends. Start builds the reader
 * piece by piece after each test has declared the items it needs. The virtual clock drives the
 * inactivity checks and time-outs. Log contents are read through Entries, which checks and strips
 * each line's time stamp prefix.
 */
#include "CAN/Interfaces/DummyICANBus.h"
#include "CAN/J1939Ids.h"
#include "CAN/J1939Mapping.h"
#include "CAN/J1939MessageProcessor.h"
#include "CAN/J1939Reader.h"
#include "CAN/J1939Selection.h"
#include "CoreData/LocalFactory.h"

#include "MappingTestSupport.h"
#include "support/TempDir.h"
#include "support/VirtualClock.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using cantest::Frame;
using coredata::test::FileExists;
using coredata::test::ReadFile;
using kit::Interfaces::CAN::DummyICANBus;
using Speed = CoreData::Timestamped<int>;

// Every log file starts with this row; the log tests compare it exactly and subtract its length
// plus the CR LF.
const char* const Header = "Date,PGN,Source Address,Priority,Format,Specific,Payload";

// The identifier of a frame of priority 6 with the group number and source address.
std::uint32_t Id(std::uint32_t pgn, unsigned source = 0) { return (6u << 26) | (pgn << 8) | source; }

// Bytes 0 and 1 are 0x00 and 0xA0, and byte 2 carries the speed, so 0x12 reads as 18; the time
// stamp is the one the speed item must take on.
CanMessage SpeedFrame(unsigned upperByte, unsigned source = 0, long stampSeconds = 7)
{
    CanMessage frame = Frame(Id(65265, source), {0x00, 0xA0, upperByte});
    frame.m_Timestamp = {stampSeconds, 250};
    return frame;
}

// Group number 61445 from source 3; the fourth byte is the gear byte.
CanMessage GearFrame(unsigned gearByte) { return Frame(Id(61445, 3), {0, 0, 0, gearByte}); }

class J1939 : public cantest::ItemTest {
protected:
    // The items are declared with their defaults before Start, so that the selection and the
    // mapping find them; m_Speed is taken directly from LocalFactory.
    J1939()
        : m_Speed(CoreData::LocalFactory::GetDatum<Speed>("J1939_WSpeed", false)),
          m_Enabled(Item<bool>("J1939_Enabled", false)),
          m_GearEnabled(Item<bool>("J1939_GearEnabled", false)),
          m_Diagnostics(Item<bool>("EnableDiagnostics", false))
    {
    }

    // The reader as the control program builds it, but with its log in the test folder.
    void Start()
    {
        m_Selection = std::make_shared<J1939Selection>();
        m_Processor = std::make_shared<J1939MessageProcessor>(m_Bus);
        // The log is opened only when the mapping first calls this getter, with a limit of 16 <<
        // 20 bytes and with the diagnostics item passed in; until then, an existing file is left
        // alone.
        m_Mapping = std::make_shared<J1939Mapping>([this]() -> J1939Log& {
            if (!m_Log)
                m_Log = std::make_unique<J1939Log>(LogPath(), m_Factory.Get<bool>("EnableDiagnostics"), 16u << 20);
            return *m_Log;
        });
        m_Processor->AddMapping(m_Mapping);
    }

    void Receive(std::initializer_list<CanMessage> frames)
    {
        for (const CanMessage& frame : frames)
            m_Bus->m_FramesToReceive.push(frame);
        // Every queued frame is handled within this one call, as the calls with two frames rely
        // on.
        m_Bus->OnReady();
    }

    std::string LogPath() const { return m_Dir.File("J1939log.csv"); }

    // The log's lines without their CR LF; fails when a line ends otherwise.
    std::vector<std::string> LogLines(const std::string& path) const
    {
        std::vector<std::string> lines;
        std::istringstream text(ReadFile(path));
        for (std::string line; std::getline(text, line);) {
            // getline drops only the LF, so a line that is empty or lacks the CR fails here.
            EXPECT_FALSE(line.empty() || line.back() != '\r') << line;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    // The entries of the log (or of the file given) after the header, each checked for
    // its time stamp.
    std::vector<std::string> Entries(const std::string& path = "") const
    {
        // The prefix must start the line and show six zero fractional digits; the entry compared
        // is the text after it.
        const std::regex stamp(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d\.000000 \* )");
        std::vector<std::string> lines = LogLines(path.empty() ? LogPath() : path);
        EXPECT_FALSE(lines.empty());
        if (lines.empty())
            return lines;
        EXPECT_EQ(lines.front(), Header);
        std::vector<std::string> entries;
        for (size_t i = 1; i < lines.size(); ++i) {
            std::smatch match;
            EXPECT_TRUE(std::regex_search(lines[i], match, stamp, std::regex_constants::match_continuous)) << lines[i];
            entries.push_back(match.empty() ? lines[i] : match.suffix().str());
        }
        return entries;
    }

    bool Read(const std::string& name) { return m_Factory.Get<bool>(name)->Read(); }

    coredata::test::VirtualClock m_Clock;
    coredata::test::TempDir m_Dir;
    std::shared_ptr<DummyICANBus> m_Bus = std::make_shared<DummyICANBus>();
    std::shared_ptr<CoreData::LocalDatum<Speed>> m_Speed;
    std::shared_ptr<CoreData::Datum<bool>> m_Enabled;
    std::shared_ptr<CoreData::Datum<bool>> m_GearEnabled;
    std::shared_ptr<CoreData::Datum<bool>> m_Diagnostics;
    // Filled lazily by the getter that Start hands to the mapping.
    std::unique_ptr<J1939Log> m_Log;
    std::shared_ptr<J1939Selection> m_Selection;
    std::shared_ptr<J1939MessageProcessor> m_Processor;
    std::shared_ptr<J1939Mapping> m_Mapping;
};

TEST_F(J1939, EngineSpeedFrameSetsTheSpeedAndIsLoggedWhileDiagnosticsAreOn)
{
    Item<int>("Config_SpdType", 2);
    m_Diagnostics->Write(true);
    Start();
    ASSERT_TRUE(m_Enabled->Read());

    Receive({SpeedFrame(0x12)});
    EXPECT_EQ(m_Speed->Read().value, 18);
    EXPECT_EQ(m_Speed->Read().stamp.tv_sec, 7);
    EXPECT_EQ(m_Speed->Read().stamp.tv_nsec, 250);
    // After the time stamp come group number 65265, source 0, priority 6, the two bytes of the
    // group number (0xFE = 254, 0xF1 = 241) and eight payload bytes in lower-case hex.
    EXPECT_EQ(Entries(), std::vector<std::string>{",65265,0,6,254,241,00a0120000000000"});
}

TEST_F(J1939, SpeedIsTakenFromTheEngineAddressesOnlyAndNeverFromANotAvailableByte)
{
    Start();
    struct Case {
        unsigned source;
        unsigned upperByte;
        int speed; // -1: unchanged
    } cases[] = {
        {0x00, 0x12, 18}, {0x11, 0x40, 64}, {0x05, 0x20, -1}, {0x00, 0xFA, 250},
        {0x00, 0xFB, -1}, {0x11, 0xFE, -1}, {0x00, 0xFF, -1}, {0x00, 0x00, 0},
    };
    // Starts from 99, so a frame that must change nothing shows as an unchanged value; sources
    // 0x00 and 0x11 count, 0x05 does not, and upper bytes 0xFB to 0xFF never change the speed,
    // while 0xFA gives 250.
    int expected = 99;
    m_Speed->Write(Speed{expected, {1, 0}});
    for (const Case& c : cases) {
        Receive({SpeedFrame(c.upperByte, c.source)});
        if (c.speed >= 0)
            expected = c.speed;
        EXPECT_EQ(m_Speed->Read().value, expected) << std::hex << c.source << " " << c.upperByte;
    }
    EXPECT_FALSE(FileExists(LogPath())); // diagnostics off: no frame records
}

TEST_F(J1939, GearByteGivesReverseAndTheGearTextAfterTheFrameRecord)
{
    m_GearEnabled->Write(true);
    m_Diagnostics->Write(true);
    Start();
    auto gear = m_Factory.Get<bool>("J1939_Gear");
    struct Case {
        unsigned gearByte;
        bool reverse;
        const char* text; // nullptr: none
    } cases[] = {
        {124, true, "Reverse Gear: -1"}, {125, false, "Neutral"},        {251, false, "Park"},
        {0, true, "Reverse Gear: -125"}, {126, false, "Forward Gear: 1"}, {250, false, "Forward Gear: 125"},
        {255, false, nullptr},           {252, false, nullptr},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        // Writes the opposite value first, so each expectation shows a fresh write by the frame.
        gear->Write(!c.reverse);
        Receive({GearFrame(c.gearByte)});
        EXPECT_EQ(gear->Read(), c.reverse) << c.gearByte;
        EXPECT_EQ(Read("J1939_ReverseActive"), c.reverse) << c.gearByte;
        char record[64];
        // Format 240 and specific 5 are the two bytes of 61445 = 0xF005, and the gear byte is the
        // fourth payload byte.
        std::snprintf(record, sizeof record, ",61445,3,6,240,5,000000%02x00000000", c.gearByte);
        expected.push_back(record);
        // A text follows its record: the byte minus 125 gives the gear, so 124 is reverse -1, 0 is
        // reverse -125 and 126 is forward 1; 125 is neutral and 251 is park, while 252 and 255 add
        // no text.
        if (c.text)
            expected.push_back(c.text);
    }
    EXPECT_EQ(Entries(), expected);
}

// A frame that carried only the first `length` bytes; the rest are what the bus delivered.
CanMessage Shortened(CanMessage frame, unsigned length)
{
    // Only the length changes; the bytes past it keep the full frame's values.
    frame.m_Length = static_cast<std::uint8_t>(length);
    return frame;
}

TEST_F(J1939, FrameTooShortForItsFieldChangesNothingButCountsAsTraffic)
{
    Item<int>("Config_SpdType", 2);
    m_GearEnabled->Write(true);
    Start();
    auto gear = m_Factory.Get<bool>("J1939_Gear");
    // Read in full, each frame would change its item: gear byte 0 is reverse gear -125,
    // speed byte 0x12 is 18 km/h.
    const CanMessage gearFrame = Frame(Id(61445, 3), {0xFF, 0xFF, 0xFF, 0x00});
    const CanMessage speedFrame = SpeedFrame(0x12);
    struct Case {
        CanMessage frame;
        bool decoded;
    } cases[] = {
        {Shortened(gearFrame, 0), false},  {Shortened(gearFrame, 1), false},  {Shortened(gearFrame, 2), false},
        {Shortened(gearFrame, 3), false},  {Shortened(gearFrame, 4), true},   {Shortened(speedFrame, 0), false},
        {Shortened(speedFrame, 1), false}, {Shortened(speedFrame, 2), false}, {Shortened(speedFrame, 3), true},
    };
    // A gear frame needs four bytes, up to the gear byte, and a speed frame needs three; any
    // shorter frame leaves both items as they were reset.
    for (const Case& c : cases) {
        const bool isGear = J1939Ids::Pgn(c.frame.m_Id) == 61445;
        SCOPED_TRACE((isGear ? "gear frame of " : "speed frame of ") + std::to_string(c.frame.m_Length) + " bytes");
        // The 500 ms steps on either side put the frame in a check period of its own, so a false
        // J1939_Inactive shows the short frame still counted as traffic.
        m_Clock.Advance(500); // a fresh check period
        gear->Write(false);
        m_Speed->Write(Speed{99, {1, 0}});
        Receive({c.frame});
        EXPECT_EQ(gear->Read(), isGear && c.decoded);
        EXPECT_EQ(m_Speed->Read().value, !isGear && c.decoded ? 18 : 99);
        m_Clock.Advance(500);
        EXPECT_FALSE(Read("J1939_Inactive"));
    }
}

TEST_F(J1939, LogMovesToTheOldFileAtItsSizeLimitAndKeepsOneOldFile)
{
    m_Diagnostics->Write(true);
    // A limit this small makes the log move after a few short entries.
    const std::uint64_t limit = 400;
    J1939Log log(LogPath(), m_Diagnostics, limit);
    const std::string old = LogPath() + ".1";
    int written = 0;
    auto write = [&] { log.Write("entry " + std::to_string(written++)); };
    // Writes until the old file appears, checking along the way that the current file never
    // outgrows the limit.
    while (!FileExists(old)) {
        write();
        ASSERT_LE(ReadFile(LogPath()).size(), limit);
        ASSERT_LT(written, 100) << "the log never moved";
    }
    // The first move happened at the line that did not fit any more.
    const std::vector<std::string> first = Entries(old);
    // The old file got every entry but the last one, which started the fresh current file.
    ASSERT_EQ(first.size() + 1, static_cast<std::size_t>(written));
    // The old file plus the new entry line (the current file without its header line) comes to
    // more than the limit, so that entry could not have fitted in the old file.
    EXPECT_GT(ReadFile(old).size() + ReadFile(LogPath()).size() - std::strlen(Header) - 2, limit);

    // Sixty more entries force further moves, each of which replaces the single old file.
    for (int i = 0; i < 60; ++i) {
        write();
        ASSERT_LE(ReadFile(LogPath()).size(), limit);
        ASSERT_LE(ReadFile(old).size(), limit);
    }
    // The two files hold the latest entries, without a gap; nothing else is left.
    std::vector<std::string> kept = Entries(old);
    const std::vector<std::string> current = Entries(LogPath());
    kept.insert(kept.end(), current.begin(), current.end());
    ASSERT_GT(kept.size(), current.size());
    // Across the old and current files, the entries run without a gap up to the last one written.
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i], "entry " + std::to_string(written - static_cast<int>(kept.size() - i)));
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(m_Dir.Path()))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"J1939log.csv", "J1939log.csv.1"}));
    EXPECT_NE(Entries(old).front(), first.front()) << "the old file was not replaced";
}

TEST_F(J1939, GearFrameStartsAFreshLogWithItsHeaderEvenWhileDiagnosticsAreOff)
{
    // Diagnostics are off: the earlier run's file survives a speed frame, but the gear frames open
    // the log, which starts over with only its header because no records or gear texts are
    // written.
    coredata::test::WriteFile(LogPath(), "old run\r\n");
    Start();
    Receive({SpeedFrame(0x12)});
    EXPECT_EQ(ReadFile(LogPath()), "old run\r\n");
    Receive({GearFrame(124), GearFrame(130)});
    EXPECT_EQ(ReadFile(LogPath()), std::string(Header) + "\r\n");
}

TEST_F(J1939, ReverseActiveFollowsChangesOfTheGearOnly)
{
    Start();
    // The gear item follows the frame even while gear input is disabled, but ReverseActive stays
    // false.
    Receive({GearFrame(120)});
    EXPECT_TRUE(Read("J1939_Gear"));
    EXPECT_FALSE(Read("J1939_ReverseActive"));
    m_GearEnabled->Write(true);
    EXPECT_FALSE(Read("J1939_ReverseActive"));
    // Only a change of gear after enabling sets it: forward 130, then reverse 120.
    Receive({GearFrame(130), GearFrame(120)});
    EXPECT_TRUE(Read("J1939_ReverseActive"));
}

TEST_F(J1939, OnlyGroupNumbersFrom50000To66000CountAsTraffic)
{
    m_GearEnabled->Write(true);
    Start();
    struct Case {
        std::uint32_t pgn;
        bool traffic;
    } cases[] = {{49999, false}, {50000, true}, {66000, true}, {66001, false}, {0x3FFFF, false}};
    for (const Case& c : cases) {
        m_Clock.Advance(500); // a fresh check period
        Receive({Frame(Id(c.pgn, 0x21))});
        m_Clock.Advance(500);
        EXPECT_EQ(Read("J1939_Inactive"), !c.traffic) << c.pgn;
    }
}

TEST_F(J1939, SilenceMarksTheDataInactiveAndZeroesTheSpeedWithinOneSecond)
{
    Item<int>("Config_SpdType", 2);
    Start();
    m_GearEnabled->Write(true);
    // Speed and gear every 100 ms for two seconds, then silence.
    for (int i = 0; i < 20; ++i) {
        // Stamps run from 40 to 59 seconds, and speed 0x30 is 48.
        Receive({SpeedFrame(0x30, 0, 40 + i), GearFrame(120)});
        m_Clock.Advance(100);
    }
    ASSERT_FALSE(Read("J1939_Inactive"));
    ASSERT_FALSE(Read("J1939_SpdInactive"));
    ASSERT_TRUE(Read("J1939_ReverseActive"));
    ASSERT_EQ(m_Speed->Read().value, 48);
    // One second of silence sets both inactivity items, clears gear and reverse, and zeroes the
    // speed while keeping the last stamp.
    m_Clock.Advance(1000);
    EXPECT_TRUE(Read("J1939_Inactive"));
    EXPECT_TRUE(Read("J1939_SpdInactive"));
    EXPECT_FALSE(Read("J1939_Gear"));
    EXPECT_FALSE(Read("J1939_ReverseActive"));
    EXPECT_EQ(m_Speed->Read().value, 0);
    EXPECT_EQ(m_Speed->Read().stamp.tv_sec, 59); // the last frame's stamp
}

TEST_F(J1939, SpeedAndGearTimeOutOnTheirOwnWhileOtherTrafficGoesOn)
{
    Item<int>("Config_SpdType", 2);
    Start();
    Receive({SpeedFrame(0x30), GearFrame(120)});
    ASSERT_TRUE(Read("J1939_Gear"));
    for (int i = 0; i < 10; ++i) {
        // Engine temperature frames keep the bus active, yet within a second speed and gear, which
        // get no frames, time out on their own.
        Receive({Frame(Id(65262, 0))}); // engine temperature
        m_Clock.Advance(100);
    }
    EXPECT_FALSE(Read("J1939_Inactive"));
    EXPECT_TRUE(Read("J1939_SpdInactive"));
    EXPECT_FALSE(Read("J1939_Gear"));
    EXPECT_EQ(m_Speed->Read().value, 0);
}

TEST_F(J1939, NotAvailableSpeedBytesKeepTheSpeedAliveAsTraffic)
{
    Item<int>("Config_SpdType", 2);
    Start();
    Receive({SpeedFrame(0x12)});
    for (int i = 0; i < 20; ++i) {
        // 0xFF frames change no value but count as speed traffic, so two seconds of them keep the
        // speed at 18.
        Receive({SpeedFrame(0xFF)});
        m_Clock.Advance(100);
    }
    EXPECT_FALSE(Read("J1939_SpdInactive"));
    EXPECT_EQ(m_Speed->Read().value, 18);
}

TEST_F(J1939, WhileDisabledTheInactivityItemsStayButFramesAreStillDecoded)
{
    Start();
    ASSERT_FALSE(m_Enabled->Read());
    Receive({SpeedFrame(0x12)});
    m_Clock.Advance(500);
    // While the reader is disabled nothing writes the inactivity items, though frames still set
    // speed and gear.
    EXPECT_TRUE(Read("J1939_SpdInactive")); // the declared default, untouched
    Receive({GearFrame(124), Frame(Id(65262, 0))});
    m_Clock.Advance(2000);
    EXPECT_EQ(m_Speed->Read().value, 18);
    EXPECT_TRUE(Read("J1939_Gear"));
    EXPECT_TRUE(Read("J1939_Inactive"));

    // Enabling starts the check; the frames noted meanwhile count for its first period.
    Item<int>("Config_SpdType", 2)->Write(2);
    ASSERT_TRUE(m_Enabled->Read());
    m_Clock.Advance(500);
    EXPECT_FALSE(Read("J1939_Inactive"));
    EXPECT_EQ(m_Speed->Read().value, 18);
    m_Clock.Advance(500);
    EXPECT_TRUE(Read("J1939_Inactive"));
    EXPECT_EQ(m_Speed->Read().value, 0);
    EXPECT_FALSE(Read("J1939_Gear"));
}

TEST_F(J1939, SelectionFollowsTheSpeedometerTypeAndTheGearInput)
{
    auto type = Item<int>("Config_SpdType", 0);
    J1939Selection selection;
    struct Case {
        int type;
        bool gearEnabled;
        bool speedEnabled;
        bool enabled;
    } cases[] = {
        {2, false, true, true}, {0, true, false, true},  {0, false, false, false},
        {1, false, false, false}, {2, true, true, true}, {1, true, false, true},
    };
    // Speed is enabled only for type 2; the reader is enabled whenever speed or gear input is.
    for (const Case& c : cases) {
        type->Write(c.type);
        m_GearEnabled->Write(c.gearEnabled);
        EXPECT_EQ(Read("J1939_SpeedEnabled"), c.speedEnabled) << c.type << c.gearEnabled;
        EXPECT_EQ(m_Enabled->Read(), c.enabled) << c.type << c.gearEnabled;
    }
}

TEST_F(J1939, ReaderStartedInOneCallDecodesTheBus)
{
    Item<int>("Config_SpdType", 2);
    // Start builds the selection, processor and mapping in one call; with type 2 already set the
    // reader is enabled at once, and 0x2A reads as 42.
    J1939Reader reader = J1939Reader::Start(m_Bus, {});
    EXPECT_TRUE(m_Enabled->Read());
    Receive({SpeedFrame(0x2A)});
    EXPECT_EQ(m_Speed->Read().value, 42);
}

} // namespace
