/*
 * Tests for UInputKeyboard, which counts holders per key code so that many senders pressing one
 * key give one press and one release to its output. The fixture builds a keyboard around a
 * RecordingKeySink, and each test sends key codes and checks the recorded events. Those events are
 * the key event, its SYN_REPORT and the shared timestamp. The KeyboardDevice tests build keyboards
 * on a node path instead. They check the announced key list, the uinput description and events
 * written to the node, and the log lines when opening or creating fails. They also check how
 * UInputKeyboard::Keys forwards to a keyboard or drops sends when there is none.
 */
#include "app/UInputDevice.h"
#include "app/UInputKeyboard.h"
#include "CAN/KeyEvents.h"
#include "kit/Settings.h"

#include "support/LogCapture.h"
#include "support/RecordingKeySink.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <linux/uinput.h>
#include <memory>
#include <string>
#include <syslog.h>
#include <utility>
#include <vector>

namespace {

using coredata::test::ReadFile;
using coredata::test::RecordingKeySink;
using Keys = std::vector<std::pair<int, int>>;

class Keyboard : public ::testing::Test {
protected:
    std::shared_ptr<RecordingKeySink> m_Sink = std::make_shared<RecordingKeySink>();
    // Declared after m_Sink, so the sink is already built when the keyboard takes it; swapping the
    // two members would hand over an empty pointer.
    UInputKeyboard m_Keyboard{m_Sink};
};

TEST_F(Keyboard, SendersShareOneLogicalKey)
{
    // The holder count for F1 goes 0→1→2 over two presses, but only the first press reaches the
    // sink.
    m_Keyboard.Send(KEY_F1, 1);
    m_Keyboard.Send(KEY_F1, 1);
    EXPECT_EQ(m_Sink->Keys(), (Keys{{KEY_F1, 1}}));
    // The count drops 2→1, and F1 is still held by the other sender, so nothing is written.
    m_Keyboard.Send(KEY_F1, 0);
    EXPECT_EQ(m_Sink->Keys(), (Keys{{KEY_F1, 1}}));
    // The count drops 1→0, and only this last release goes out.
    m_Keyboard.Send(KEY_F1, 0);
    EXPECT_EQ(m_Sink->Keys(), (Keys{{KEY_F1, 1}, {KEY_F1, 0}}));
    // Other keys count on their own.
    m_Keyboard.Send(KEY_F2, 1);
    // F2 has its own count of zero, so its first press is written even while F1 bookkeeping
    // exists.
    EXPECT_EQ(m_Sink->Keys().back(), std::make_pair(KEY_F2, 1));
}

TEST_F(Keyboard, ReleaseOfAKeyNobodyHoldsIsIgnored)
{
    // The count is already zero, so both releases are dropped without going negative; the next
    // press and release then pass as usual.
    m_Keyboard.Send(KEY_UP, 0);
    m_Keyboard.Send(KEY_UP, 0);
    EXPECT_TRUE(m_Sink->events.empty());
    m_Keyboard.Send(KEY_UP, 1);
    m_Keyboard.Send(KEY_UP, 0);
    EXPECT_EQ(m_Sink->Keys(), (Keys{{KEY_UP, 1}, {KEY_UP, 0}}));
}

TEST_F(Keyboard, PressValueAndCodesOutsideTheAnnouncedSetGoOutAsGiven)
{
    // A value of 2 is treated as a press and passed through unchanged rather than forced to 1.
    m_Keyboard.Send(KEY_ENTER, 2);
    m_Keyboard.Send(KEY_A, 1); // not announced, still written
    EXPECT_EQ(m_Sink->Keys(), (Keys{{KEY_ENTER, 2}, {KEY_A, 1}}));
}

TEST_F(Keyboard, EveryKeyEventIsFollowedByASynReportWithTheSameTimeStamp)
{
    m_Keyboard.Send(KEY_F5, 1);
    m_Keyboard.Send(KEY_F5, 0);
    // Two sends give four events in key, syn, key, syn order, which the loop walks in steps of
    // two.
    ASSERT_EQ(m_Sink->events.size(), 4u);
    for (size_t i = 0; i < m_Sink->events.size(); i += 2) {
        const input_event& key = m_Sink->events[i];
        const input_event& syn = m_Sink->events[i + 1];
        EXPECT_EQ(key.type, EV_KEY);
        EXPECT_EQ(syn.type, EV_SYN);
        EXPECT_EQ(syn.code, SYN_REPORT);
        EXPECT_EQ(syn.value, 0);
        EXPECT_EQ(syn.input_event_sec, key.input_event_sec);
        EXPECT_EQ(syn.input_event_usec, key.input_event_usec);
        // A nonzero second shows the keyboard stamps the real time instead of leaving the event
        // zeroed.
        EXPECT_NE(key.input_event_sec, 0);
    }
}

TEST(KeyboardDevice, AnnouncesTheDisplayKeysInOrderWithoutF19)
{
    const std::vector<int> expected = {13,  26,  27,  28,  43,  53,  59,  60,  61,  62,  63,  64,  65,  66,
                                       67,  68,  87,  88,  90,  91,  92,  93,  94,  102, 103, 104, 105, 106,
                                       107, 108, 109, 113, 183, 184, 185, 186, 187, 188, 190, 191, 192, 193};
    // The whole list is compared, so both the set of codes and their order matter.
    EXPECT_EQ(UInputDevice::AnnouncedKeyCodes(), expected);
}

// A plain file stands in for the uinput node: it takes the writes, and every uinput
// request on it fails.
TEST(KeyboardDevice, WritesItsDescriptionAndEventsToTheNodeAndLogsTheFailedCreate)
{
    coredata::test::TempDir dir;
    const std::string node = dir.File("uinput");
    // An empty regular file lets the description write succeed while the uinput ioctls fail.
    coredata::test::WriteFile(node, "");
    coredata::test::LogCapture log;
    {
        UInputKeyboard keyboard(node);
        // The failed create is logged once at LOG_ERR, and the keyboard still accepts sends
        // afterwards.
        EXPECT_EQ(log.Texts(LOG_ERR), std::vector<std::string>{"Unable to create uinput device.\n"});
        keyboard.Send(KEY_F3, 1);
    }
    const std::string written = ReadFile(node);
    // One description plus two events, the F3 press and its SYN_REPORT, written when the keyboard
    // goes out of scope.
    ASSERT_EQ(written.size(), sizeof(uinput_user_dev) + 2 * sizeof(input_event));
    uinput_user_dev description;
    // memcpy copies the bytes into properly aligned structs rather than casting into the string
    // buffer.
    std::memcpy(&description, written.data(), sizeof description);
    EXPECT_STREQ(description.name, "PIC-CAN input driver");
    EXPECT_EQ(description.id.bustype, BUS_USB);
    EXPECT_EQ(description.id.vendor, 0);
    EXPECT_EQ(description.id.product, 0);
    EXPECT_EQ(description.id.version, 1);
    EXPECT_EQ(description.ff_effects_max, 0u);
    EXPECT_EQ(description.absmax[ABS_X], 0);
    input_event key;
    std::memcpy(&key, written.data() + sizeof description, sizeof key);
    EXPECT_EQ(key.type, EV_KEY);
    EXPECT_EQ(key.code, KEY_F3);
    EXPECT_EQ(key.value, 1);
}

TEST(KeyboardDevice, MissingNodeIsLoggedAndTheProgramGoesOn)
{
    coredata::test::TempDir root;
    // The log below shows COREDATA_ROOT being put in front of the settings path, so the empty temp
    // root has no dev/uinput to open.
    setenv("COREDATA_ROOT", root.Path().c_str(), 1);
    coredata::test::LogCapture log;
    // As the start-up makes it.
    const auto keyboard = std::make_shared<UInputKeyboard>(kit::Settings::Path("/dev/uinput"));
    // Unset right after construction so later tests see the environment unchanged.
    unsetenv("COREDATA_ROOT");
    // A missing node gives two errors in order: the open, then the create.
    EXPECT_EQ(log.Texts(LOG_ERR), (std::vector<std::string>{"Unable to open device " + root.Path() + "/dev/uinput.\n",
                                                            "Unable to create uinput device.\n"}));
    const KeyEvents keys = UInputKeyboard::Keys(keyboard);
    // Sends to a keyboard with no open node must not throw or crash; the test only needs them to
    // return.
    keys.Send(KEY_F1, 1);
    keys.Send(KEY_F1, 0);

    // The keys of another keyboard reach that one.
    auto sink = std::make_shared<RecordingKeySink>();
    UInputKeyboard::Keys(std::make_shared<UInputKeyboard>(sink)).Send(KEY_F1, 1);
    EXPECT_EQ(sink->Keys(), (Keys{{KEY_F1, 1}}));
    // Keys of a null keyboard yields a handle whose sends are dropped.
    UInputKeyboard::Keys(nullptr).Send(KEY_F1, 0); // no keyboard: dropped
}

} // namespace
