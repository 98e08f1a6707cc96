/*
 * Tests the joystick advertiser, which publishes the list of adjustable TZLR joysticks under one
 * store item and applies lists the display writes back to it. As the expected strings show, each
 * entry is four bytes: joystick number, module number, low byte of the interlock time, and a wink
 * flag. A changed time in a written list is stored in the "module_joystick_InterlockTime" item,
 * the list is republished from the current times, and a reset frame goes to each affected module;
 * a list that changes nothing is left as the display wrote it. Modules, registrations, store
 * access and captured frames come from JoystickServicesFixture.
 */
#include "JoystickServicesFixture.h"
#include "CoreData/ByteBlock.h"
#include "JoystickServices/JoystickAdvertiser.h"

#include <cstdio>
#include <map>

namespace {

using namespace coredata::test;

const char* const ListItem = "JoystickAdjustableInterlockTime";

// "01 01 05 00" and back.
std::string Hex(const CoreData::ByteBlock& bytes)
{
    std::string text;
    for (unsigned char byte : bytes) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += (text.empty() ? "" : " ") + std::string(pair);
    }
    return text;
}

CoreData::ByteBlock Bytes(const std::string& hex)
{
    // Reads two characters every three, so "01 02" gives {1, 2}; the i + 1 bound skips a trailing
    // lone character, and "" gives an empty block.
    CoreData::ByteBlock bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
        bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The display writes the list from another process: the advertiser hears each write once,
// and its own writes once.
class JoystickAdvertiserTest : public JoystickServicesFixture {
protected:
    // The advertiser is built only here, after each test has set up its modules, items and stored
    // list, because construction reads them.
    void Start() { m_Advertiser = std::make_unique<JoystickAdvertiser>(m_Modules, ListItem, Network()); }

    std::shared_ptr<CoreData::Datum<int>> Time(unsigned module, unsigned joystick)
    {
        return Local<int>(JoystickAdvertiser::MakeItemName(static_cast<int>(module), static_cast<int>(joystick), "InterlockTime"));
    }
    std::shared_ptr<CoreData::Datum<bool>> Winking(unsigned module, unsigned joystick)
    {
        return Local<bool>("TZLR" + std::to_string(module) + "_JS" + std::to_string(joystick) + "Winking");
    }
    std::string Published() { return Hex(Stored<CoreData::ByteBlock>(ListItem)); }
    void DisplayWrites(const std::string& hex) { Store<CoreData::ByteBlock>(ListItem, Bytes(hex)); }
    std::size_t Publications() { return m_Factory.WriteCount(ListItem); }

    std::unique_ptr<JoystickAdvertiser> m_Advertiser;
};

TEST_F(JoystickAdvertiserTest, ListsTheTZLRJoysticksWithAnAxisAndAnInterlock)
{
    // Joystick 3 has an axis but no interlock, joystick 4 an interlock but no axis.
    AddModule(TZLR, 1, 0b0101, 0b0010, 0b1011);
    AddModule(Varkstell, 1, 0b11, 0b11, 0b11);
    AddModule(Varkstell, 2, 0b11, 0, 0b11);
    auto first = Time(1, 1);
    auto second = Time(1, 2);
    // Joysticks 1 and 2 of the TZLR module are listed with zero times; neither Varkstell module's
    // joysticks appear.
    Start();
    EXPECT_EQ(Published(), "01 01 00 00 02 01 00 00");

    // 0x104 is published as 04: only the low byte of each time is carried in the list.
    first->Write(0x104);
    second->Write(7);
    m_Advertiser->Publish();
    EXPECT_EQ(Published(), "01 01 04 00 02 01 07 00") << "the low byte of each time";
    EXPECT_TRUE(TakeSent().empty());
}

// Keys of the maps are "module.joystick" and are parsed from single characters at positions 0 and
// 2, so only one-digit numbers work; resets are the frames expected to be sent, in order.
struct ListCase {
    const char* name;
    std::map<std::string, int> timesBefore; // "module.joystick"
    const char* written;
    std::map<std::string, int> timesAfter;
    const char* published; // nullptr: nothing published, the display's bytes stay
    std::vector<std::string> resets;
    std::map<std::string, bool> winking;
};

// The frames expected for modules 1 and 3, registered below as 0x21 and 0x23.
const char* const Reset1 = "000#8121000000000000";
const char* const Reset3 = "000#8123000000000000";

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

// In these cases a changed time republishes the whole list and resets its module once, in module
// order whatever the list order; a wink alone changes no time and republishes nothing; a wink with
// a changed time is published back as 00; entries for joystick 3 of module 1 only wink; an empty
// list zeroes every time and sends no reset.
const ListCase ListCases[] = {
    {"OneChangedTime",
     {{"1.1", 2}, {"1.2", 3}, {"3.1", 9}},
     "02 01 05 00",
     {{"1.1", 2}, {"1.2", 5}, {"3.1", 9}},
     "01 01 02 00 02 01 05 00 01 03 09 00",
     {Reset1},
     {}},
    {"ChangesOnTwoModulesResetEachOnceInModuleOrder",
     {{"1.1", 2}, {"1.2", 3}, {"3.1", 9}},
     "01 03 04 00 01 01 06 00 02 01 07 00",
     {{"1.1", 6}, {"1.2", 7}, {"3.1", 4}},
     "01 01 06 00 02 01 07 00 01 03 04 00",
     {Reset1, Reset3},
     {}},
    {"UnchangedTimeWithAWinkRequest",
     {{"1.1", 2}, {"1.2", 3}, {"3.1", 9}},
     "01 01 02 01",
     {{"1.1", 2}, {"1.2", 3}, {"3.1", 9}},
     nullptr,
     {},
     {{"1.1", true}, {"1.2", false}}},
    {"ChangedTimeWithAWinkRequestEndsTheWink",
     {{"1.1", 2}, {"1.2", 3}, {"3.1", 9}},
     "01 01 08 01",
     {{"1.1", 8}, {"1.2", 3}, {"3.1", 9}},
     "01 01 08 00 02 01 03 00 01 03 09 00",
     {Reset1},
     {{"1.1", false}}},
    {"EntriesOfJoysticksThatAreNotAdjustableChangeNoTime",
     {{"1.1", 2}, {"1.2", 3}, {"3.1", 9}},
     "03 01 05 01 01 02 05 00",
     {{"1.1", 2}, {"1.2", 3}, {"3.1", 9}},
     nullptr,
     {},
     {{"1.3", true}}},
    {"EmptyListSetsEveryTimeToZero",
     {{"1.1", 2}, {"1.2", 3}, {"3.1", 9}},
     "",
     {{"1.1", 0}, {"1.2", 0}, {"3.1", 0}},
     "01 01 00 00 02 01 00 00 01 03 00 00",
     {},
     {}},
};

class JoystickAdvertiserLists : public JoystickAdvertiserTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(JoystickAdvertiserLists, DisplayWritesAList)
{
    const ListCase& c = GetParam();
    Register(TZLR, 1, 0x21);
    Register(TZLR, 3, 0x23);
    AddModule(TZLR, 1, 0b011, 0, 0b011);
    AddModule(TZLR, 3, 0b001, 0, 0b001);
    for (unsigned joystick = 1; joystick <= 3; ++joystick)
        Winking(1, joystick);
    Start();
    for (const auto& time : c.timesBefore)
        Time(time.first[0] - '0', time.first[2] - '0')->Write(time.second);
    m_Advertiser->Publish();
    // Frames from the setup are discarded and the publication count noted, so the checks below see
    // only what the display's write caused.
    TakeSent();
    const std::size_t publications = Publications();

    DisplayWrites(c.written);
    for (const auto& time : c.timesAfter)
        EXPECT_EQ(Time(time.first[0] - '0', time.first[2] - '0')->Read(), time.second) << time.first;
    if (c.published) {
        EXPECT_EQ(Published(), c.published);
    } else {
        EXPECT_EQ(Published(), c.written);
        // When nothing is republished, the stored list still holds the display's bytes and the
        // count rose by one, for the display's own write.
        EXPECT_EQ(Publications(), publications + 1) << "only the display's write";
    }
    EXPECT_EQ(TakeSent(), c.resets);
    for (const auto& wink : c.winking)
        EXPECT_EQ(Winking(wink.first[0] - '0', wink.first[2] - '0')->Read(), wink.second) << wink.first;
    EXPECT_FALSE(FatalReported()) << CriticalLog();
}

INSTANTIATE_TEST_SUITE_P(Cases, JoystickAdvertiserLists, ::testing::ValuesIn(ListCases),
                         [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST_F(JoystickAdvertiserTest, WithoutAdjustableJoysticksTheEmptyListIsPublishedAndWinksApply)
{
    // A module with no adjustable joystick: the list stays empty even after the display writes an
    // entry, yet the entry's wink is applied and no reset is sent.
    AddModule(TZLR, 1, 0b001);
    auto winking = Winking(1, 1);
    Start();
    EXPECT_EQ(Published(), "");

    DisplayWrites("01 01 05 01");
    EXPECT_EQ(Published(), "");
    EXPECT_TRUE(winking->Read());
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(JoystickAdvertiserTest, TheStoredListIsAppliedAtConstruction)
{
    Register(TZLR, 1, 0x21);
    AddModule(TZLR, 1, 0b011, 0, 0b011);
    // The list is stored before the advertiser exists, so construction applies it: joystick 2 of
    // module 1 gets 5, the list is republished with it, and module 1 is reset.
    DisplayWrites("02 01 05 00");
    auto time = Time(1, 2);
    Start();
    EXPECT_EQ(time->Read(), 5);
    EXPECT_EQ(Published(), "01 01 00 00 02 01 05 00");
    EXPECT_EQ(TakeSent(), std::vector<std::string>{Reset1});

    // A rebuilt advertiser finds the same stored time 5 already in the item, so nothing changes
    // and no frame is sent.
    m_Advertiser.reset();
    time->Write(5);
    Start();
    EXPECT_TRUE(TakeSent().empty()) << "a time that does not change resets nothing";
}

TEST_F(JoystickAdvertiserTest, AnUnregisteredModuleIsReportedAndNotReset)
{
    Register(TZLR, 1, 0x21);
    AddModule(TZLR, 2, 0b001, 0, 0b001);
    Start();
    // Reports from construction are cleared so the check below sees only those from the display's
    // write.
    ClearFatalReports();

    // Module 2 is not registered: its time is still applied and published, a fatal error is
    // logged, and no reset frame goes out.
    DisplayWrites("01 02 05 00");
    EXPECT_EQ(Time(2, 1)->Read(), 5);
    EXPECT_EQ(Published(), "01 02 05 00");
    EXPECT_TRUE(FatalReported());
    EXPECT_TRUE(m_Log.Contains("FATAL ERROR: Module # 2 Part # 57268 was not found in the registered devices"));
    EXPECT_TRUE(TakeSent().empty()) << "a reset of node 0 would restart every node";
    EXPECT_FALSE(m_Log.Contains("CANOpenNetwork::ResetNode: 0 is not a node id, no reset sent")) << "none was asked for";
}

TEST(JoystickAdvertiserNames, MakeItemName)
{
    // Module, joystick and suffix are joined with underscores, negative numbers as written.
    EXPECT_EQ(JoystickAdvertiser::MakeItemName(12, 3, "InterlockTime"), "12_3_InterlockTime");
    EXPECT_EQ(JoystickAdvertiser::MakeItemName(-1, 0, "X"), "-1_0_X");
}

} // namespace
