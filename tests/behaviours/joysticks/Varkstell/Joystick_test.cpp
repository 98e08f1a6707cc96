/*
 * Tests the Varkstell joystick through the store it shares with the display. The joystick reads
 * three settings lists (functions, combos, panics) as byte blocks. It completes each list to one
 * record per object, writes it back, and applies each record's interlock flag and type. The live
 * function goes out as a FileCommand: code 2 comes with a fed name, code 1 with a name or "" fed
 * zeros, and {0, ""} means nothing was published. The fixture counts writes per name and can queue
 * echoes until DeliverEchoes. Create registers the objects, and Build adds Initialize and a first
 * centred reading.
 */
#include "behaviours/joysticks/JoystickFixture.h"

#include "behaviours/joysticks/Combo.h"
#include "behaviours/joysticks/Varkstell/Joystick.h"
#include "CoreData/ByteBlock.h"
#include "CoreData/FileCommand.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <syslog.h>
#include <utility>
#include <vector>

namespace {

using coredata::test::JoystickFixture;
using coredata::test::LocalTestFactory;
using coredata::test::Six;
using CoreData::ByteBlock;
using Published = std::pair<int, std::string>;

constexpr Six Zeros{0, 0, 0, 0, 0, 0};
constexpr Six HalfRight{0, 0, 0, 50, 0, 0};
const std::string Main = "Varkstell1_JS1_MAIN";
const std::string Alt2 = "Varkstell1_JS1_ALT2";
const std::string Alt3 = "Varkstell1_JS1_ALT3";
const char* const FunctionData = "VarkstellFunctionData";
const char* const ComboData = "VarkstellComboData";
const char* const PanicData = "VarkstellPanicData";

// A settings block as the display writes it: version 1, then flag and type per record.
ByteBlock Block(const std::vector<std::pair<bool, int>>& records)
{
    // The leading 1 is the version byte; blocks with any other version are answered with defaults
    // (see UndecodableBlocksAreReadUpToTheirLastWholeRecord).
    ByteBlock bytes{1};
    for (const auto& [flag, type] : records) {
        // The flag is what InterlockEnabled reports once applied, and the type is what Type()
        // reports; a type of 0 is momentary and any other type latches.
        bytes.push_back(flag ? 1 : 0);
        bytes.push_back(static_cast<unsigned char>(type));
    }
    return bytes;
}

// Example: Defaults(4) is the 9 bytes {1, 0,0, 0,0, 0,0, 0,0}, the answer the joystick gives for
// four functions with nothing stored.
ByteBlock Defaults(std::size_t count)
{
    return Block(std::vector<std::pair<bool, int>>(count, {false, 0}));
}

struct Options {
    // Any type but "Dual" logs an error but still runs on two axes.
    std::string type = "Dual";
    // 0 starts with Main; any other number names a combo, and a number with no combo starts with
    // nothing.
    std::uint8_t defaultNumber = 0;
    bool trigger = false;
};

// The Varkstell joystick of module 1 as its creator builds it: functions 0 to 3 (1 to
// 3 enabled by "VkEnable<n>"), combos 1 (functions 1, 2) and 2 (functions 2, 3)
// enabled by "VkCombo<n>", panic 1, the trigger "Varkstell1_JS1_TR" when asked.
class VarkstellJoystick : public JoystickFixture {
protected:
    explicit VarkstellJoystick(LocalTestFactory::Echo echo = LocalTestFactory::Echo::Immediate)
        : JoystickFixture(echo)
    {
    }

    // Everything up to Initialize.
    void Create(const Options& options)
    {
        // Drops this fixture's reference to the old joystick before the new one is constructed.
        m_Joystick.reset();
        m_Joystick = std::make_shared<Varkstell::Joystick>(options.type, 1, options.defaultNumber);
        m_Joystick->GetFunction(0);
        for (std::uint8_t number : {1, 2, 3})
            m_Joystick->GetFunction(number)->AddEnable("VkEnable" + std::to_string(number), true);
        for (std::uint8_t number : {1, 2}) {
            auto combo = std::dynamic_pointer_cast<Combo>(m_Joystick->GetCombo(number));
            combo->SetName("Combo " + std::to_string(number));
            combo->AddFunction(m_Joystick->GetFunction(number));
            // Combo n holds functions n and n + 1, so functions 1 to 3 are each covered: combo 1
            // holds 1 and 2, combo 2 holds 2 and 3.
            combo->AddFunction(m_Joystick->GetFunction(static_cast<std::uint8_t>(number + 1)));
            combo->AddEnable("VkCombo" + std::to_string(number), true);
        }
        m_Joystick->GetPanic(1)->SetName("Panic 1");
        if (options.trigger)
            m_Joystick->AddInterlock("Varkstell1_JS1_TR", true);
    }

    // Built, initialized, and the stick's first reading (centred) taken.
    void Build(const Options& options = {})
    {
        Create(options);
        m_Joystick->Initialize();
        // The first reading is centred, so switches made before the stick moves fall inside the
        // window.
        Stick(0, 0);
    }

    void Stick(int x, int y)
    {
        // Axis 1 is x and axis 2 is y: x 16384 feeds 50 to the fourth slot, and y -32768 feeds 100
        // to the second.
        Write<int>("Varkstell1_JS1_1", x, true);
        Write<int>("Varkstell1_JS1_2", y, true);
    }
    void Trigger(bool pulled) { Write<bool>("Varkstell1_JS1_TR", pulled, true); }
    void Enable(int number, bool on) { Write<bool>("VkEnable" + std::to_string(number), on, true); }
    void EnableCombo(int number, bool on) { Write<bool>("VkCombo" + std::to_string(number), on, true); }
    Published Active()
    {
        const auto command = Read<CoreData::FileCommand>("ActiveJoystickFunction");
        return {command.TransferType, command.Filename};
    }
    ByteBlock Bytes(const std::string& name) { return Read<ByteBlock>(name); }
    // Counts every write to the name, both the test's own writes and the joystick's answers.
    std::size_t Writes(const std::string& name) { return m_Factory.WriteCount(name); }

    void ExpectFed(const std::string& live, const Six& values)
    {
        for (int number = 0; number < 4; ++number) {
            const std::string function = number == 0 ? Main : "Varkstell1_JS1_ALT" + std::to_string(number);
            EXPECT_EQ(Outputs(function), function == live ? values : Zeros) << function;
        }
    }

    std::shared_ptr<Varkstell::Joystick> m_Joystick;
};

TEST_F(VarkstellJoystick, EmptyListsAreAnsweredWithOneDefaultRecordPerObject)
{
    Create({});
    // Before Initialize, function 1 reports true; the default records that Initialize applies set
    // every flag to false.
    ASSERT_TRUE(m_Joystick->GetFunction(1)->InterlockEnabled());
    m_Joystick->Initialize();

    EXPECT_EQ(Bytes(FunctionData), Defaults(4));
    EXPECT_EQ(Bytes(ComboData), Defaults(2));
    EXPECT_EQ(Bytes(PanicData), Defaults(1));
    for (const char* list : {FunctionData, ComboData, PanicData})
        EXPECT_EQ(Writes(list), 1u) << list;
    for (std::uint8_t number = 0; number < 4; ++number) {
        EXPECT_FALSE(m_Joystick->GetFunction(number)->InterlockEnabled());
        EXPECT_EQ(m_Joystick->GetFunction(number)->Type(), 0);
    }
    for (const auto& object : {m_Joystick->GetCombo(1), m_Joystick->GetCombo(2), m_Joystick->GetPanic(1)}) {
        EXPECT_FALSE(object->InterlockEnabled());
        EXPECT_EQ(object->Type(), 0);
    }
    EXPECT_EQ(Active(), (Published{0, ""}));
    // Main is momentary by default, so nothing goes live and nothing is published.
    EXPECT_EQ(Writes("ActiveJoystickFunction"), 0u);
}

TEST_F(VarkstellJoystick, StartsWithTheDefaultWhenItIsNotMomentary)
{
    struct {
        const char* name;
        std::uint8_t defaultNumber;
        ByteBlock functions;
        ByteBlock combos;
        Published published;
        std::vector<std::string> fed;
    } const rows[] = {
        {"main latching", 0, Block({{false, 1}, {false, 0}, {false, 0}, {false, 0}}), {}, {2, Main}, {Main}},
        {"main momentary", 0, {}, {}, {0, ""}, {}},
        {"main of another type", 0, Block({{false, 2}, {false, 0}, {false, 0}, {false, 0}}), {}, {2, Main}, {Main}},
        {"combo 2 latching", 2, {}, Block({{false, 0}, {false, 1}}), {2, "Combo 2"}, {Alt2, Alt3}},
        {"combo 2 momentary", 2, {}, {}, {0, ""}, {}},
        {"no combo 3", 3, {}, Block({{false, 1}, {false, 1}}), {0, ""}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // All three lists are stored before Build, so Initialize reads them; an empty block counts
        // as no records.
        Write<ByteBlock>(FunctionData, row.functions);
        Write<ByteBlock>(ComboData, row.combos);
        Write<ByteBlock>(PanicData, {});
        const std::size_t before = Writes("ActiveJoystickFunction");
        Build({"Dual", row.defaultNumber, false});

        EXPECT_EQ(Active(), row.published);
        // One publication when something starts live, and none otherwise.
        EXPECT_EQ(Writes("ActiveJoystickFunction") - before, row.fed.empty() ? 0u : 1u);
        Stick(16384, 0);
        for (const std::string& function : {Main, Alt2, Alt3}) {
            const bool fed = std::find(row.fed.begin(), row.fed.end(), function) != row.fed.end();
            EXPECT_EQ(Outputs(function), fed ? HalfRight : Zeros) << function;
        }
        // Dropping the joystick and clearing the published value lets each row start unbuilt, with
        // nothing published.
        m_Joystick.reset();
        Write<CoreData::FileCommand>("ActiveJoystickFunction", {0, ""});
    }
}

TEST_F(VarkstellJoystick, AFunctionThatRequiresTheTriggerReceivesZerosUntilItIsPulled)
{
    // Function 0 requires the trigger and latches; function 2 requires it too but is momentary;
    // function 3 requires nothing.
    Write<ByteBlock>(FunctionData, Block({{true, 1}, {false, 0}, {true, 0}, {false, 0}}));
    Build({"Dual", 0, true});
    // Code 1: Main is selected but held at zeros until the trigger is pulled.
    EXPECT_EQ(Active(), (Published{1, Main}));
    Stick(16384, 0);
    ExpectFed(Main, Zeros);

    Trigger(true);
    EXPECT_EQ(Active(), (Published{2, Main}));
    ExpectFed(Main, HalfRight);

    // Interlock time 0, released off centre: zeros and code 1 at once.
    Trigger(false);
    EXPECT_EQ(Active(), (Published{1, Main}));
    ExpectFed(Main, Zeros);

    // Function 3 does not require the trigger.
    Stick(0, 0);
    Enable(3, true);
    EXPECT_EQ(Active(), (Published{2, Alt3}));
    Stick(16384, 0);
    ExpectFed(Alt3, HalfRight);
}

TEST_F(VarkstellJoystick, TheInterlockHoldsForItsTimeOnceTheStickIsCentred)
{
    // 3 seconds; the holds below are measured in milliseconds, 3000 each.
    Write<int>("VarkstellInterlockTime", 3);
    Write<ByteBlock>(FunctionData, Block({{true, 1}, {false, 0}, {false, 0}, {false, 0}}));
    Build({"Dual", 0, true});

    // Released centred: 3000 ms.
    Trigger(true);
    Trigger(false);
    m_Clock.Advance(2999);
    EXPECT_EQ(Active(), (Published{2, Main}));
    m_Clock.Advance(1);
    EXPECT_EQ(Active(), (Published{1, Main}));
    Stick(16384, 0);
    ExpectFed(Main, Zeros);
    Stick(0, 0);

    // Leaving centre within the time: 3000 ms after it is centred again.
    Trigger(true);
    Trigger(false);
    // The stick leaves centre 1000 ms into the hold; after that even 5000 more ms does not end it
    // while off centre.
    m_Clock.Advance(1000);
    Stick(16384, 0);
    m_Clock.Advance(5000);
    ExpectFed(Main, HalfRight);
    EXPECT_EQ(Active(), (Published{2, Main}));
    Stick(0, 0);
    // The 3000 ms restart from the moment the stick is centred again.
    m_Clock.Advance(2999);
    EXPECT_EQ(Active(), (Published{2, Main}));
    m_Clock.Advance(1);
    EXPECT_EQ(Active(), (Published{1, Main}));

    // Released off centre: until the stick is centred and the time has run.
    Trigger(true);
    Stick(16384, 0);
    Trigger(false);
    // With the trigger released off centre, 10000 ms pass with Main still fed; the hold only
    // starts once the stick is centred.
    m_Clock.Advance(10000);
    ExpectFed(Main, HalfRight);
    Stick(-16384, 0);
    ExpectFed(Main, (Six{0, 0, 50, 0, 0, 0}));
    Stick(0, 0);
    m_Clock.Advance(2999);
    EXPECT_EQ(Active(), (Published{2, Main}));
    m_Clock.Advance(1);
    EXPECT_EQ(Active(), (Published{1, Main}));
}

// A time changed while a hold runs starts the hold again with the new time, but
// a hold that has begun lasts at least a second: a time of 0 or less cuts it
// short to 1000 ms after the change, not at once.
TEST_F(VarkstellJoystick, InterlockTimesFromTheDisplayAreHeldWithinTheTimersRange)
{
    // The longest hold in milliseconds: 2147484 s would be 2147484000 ms, past int's 2147483647,
    // so it is held at this.
    constexpr std::int64_t Longest = std::numeric_limits<int>::max();
    struct {
        int seconds;
        std::int64_t holdMs; // from the release
        std::optional<int> secondsAt500Ms = std::nullopt; // written 500 ms into the hold
    } const rows[] = {
        {-5, 0},
        {0, 0},
        {1, 1000},
        {2147483, 2147483000},
        {2147484, Longest},
        {std::numeric_limits<int>::max(), Longest},
        {3, 1500, 0},
        {3, 1500, -5},
        {3, 2500, 2},
    };
    Write<ByteBlock>(FunctionData, Block({{true, 1}, {false, 0}, {false, 0}, {false, 0}}));
    Build({"Dual", 0, true});
    // Rows run in order on one build; each ends at code 1, so the next row starts from a finished
    // hold.
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.seconds << " then " << row.secondsAt500Ms.value_or(row.seconds));
        Write<int>("VarkstellInterlockTime", row.seconds);
        Trigger(true);
        Trigger(false);
        // Time already spent before the new value is written, so the checks below land at holdMs
        // from the release.
        std::int64_t elapsed = 0;
        if (row.secondsAt500Ms) {
            m_Clock.Advance(500);
            elapsed = 500;
            Write<int>("VarkstellInterlockTime", *row.secondsAt500Ms);
        }
        // A hold of 0 means no time passes: the release drops Main to code 1 at once.
        if (row.holdMs > 0) {
            // Example: in the row written 2 at 500 ms, 500 + 1999 = 2499 ms is still live, and 1
            // ms more ends the hold at 2500.
            m_Clock.Advance(row.holdMs - elapsed - 1);
            EXPECT_EQ(Active(), (Published{2, Main}));
            m_Clock.Advance(1);
        }
        EXPECT_EQ(Active(), (Published{1, Main}));
    }
}

TEST_F(VarkstellJoystick, AMomentaryFunctionEndsAtCentreAndTheLatchedOneComesBack)
{
    // Main latches and the others are momentary, so Main is live from the start.
    Write<ByteBlock>(FunctionData, Block({{false, 1}, {false, 0}, {false, 0}, {false, 0}}));
    Build();
    ASSERT_EQ(Active(), (Published{2, Main}));

    // Released centred.
    Enable(2, true);
    EXPECT_EQ(Active(), (Published{2, Alt2}));
    Stick(16384, 0);
    ExpectFed(Alt2, HalfRight);
    Stick(0, 0);
    Enable(2, false);
    // Released while centred, momentary function 2 ends at once and the latched Main comes back.
    EXPECT_EQ(Active(), (Published{2, Main}));
    Stick(16384, 0);
    ExpectFed(Main, HalfRight);
    Stick(0, 0);

    // Released off centre: live until the stick is centred.
    Enable(2, true);
    Stick(16384, 0);
    m_Clock.Advance(1000);
    Enable(2, false);
    EXPECT_EQ(Active(), (Published{2, Alt2}));
    Stick(32767, 0);
    ExpectFed(Alt2, (Six{0, 0, 0, 100, 0, 0}));
    Stick(0, 0);
    EXPECT_EQ(Active(), (Published{2, Main}));

    // With off-centre switching it ends at once.
    Write<int>("VarkstellOffCenterSwitching", 1);
    Enable(2, true);
    Stick(16384, 0);
    Enable(2, false);
    // With off-centre switching set to 1, the release hands over to Main at once even though the
    // stick is off centre.
    EXPECT_EQ(Active(), (Published{2, Main}));
    ExpectFed(Main, HalfRight);
}

TEST_F(VarkstellJoystick, SwitchingOffCentreNeedsTheWindowOrTheSetting)
{
    struct {
        int switching;
        std::int64_t offCentreMs;
        Published published;
    } const rows[] = {
        {0, 249, {2, Alt3}},
        {0, 250, {2, Main}},
        {0, 5000, {2, Main}},
        {1, 250, {2, Alt3}},
        {1, 5000, {2, Alt3}},
    };
    // Main and function 3 latch; enabling 3 is the off-centre switch under test.
    Write<ByteBlock>(FunctionData, Block({{false, 1}, {false, 0}, {false, 0}, {false, 1}}));
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.switching << " " << row.offCentreMs);
        // The previous row left enable 3 on; clearing it before Build makes the row start with
        // Main.
        Enable(3, false);
        Write<int>("VarkstellOffCenterSwitching", row.switching);
        Build();
        ASSERT_EQ(Active(), (Published{2, Main}));
        Stick(16384, 0);
        m_Clock.Advance(row.offCentreMs);
        Enable(3, true);
        // Example: with switching 0, 249 ms off centre still switches to Alt3 but 250 ms does not;
        // with switching 1 it switches at either time.
        EXPECT_EQ(Active(), row.published);
        ExpectFed(row.published.second, HalfRight);
    }
}

TEST_F(VarkstellJoystick, ALatchedFunctionMadeMomentaryIsForgotten)
{
    Write<ByteBlock>(FunctionData, Block({{false, 1}, {false, 0}, {false, 0}, {false, 0}}));
    Build();
    ASSERT_EQ(Active(), (Published{2, Main}));

    // The defaults make Main momentary.
    Write<ByteBlock>(FunctionData, Defaults(4));
    EXPECT_EQ(Active(), (Published{2, Main})); // still enabled: it stays live
    Enable(2, true);
    Enable(2, false);
    // Function 2 ends at centre; Main, no longer latched, does not come back, so nothing is fed.
    EXPECT_EQ(Active(), (Published{1, ""}));
    ExpectFed("", Zeros);
}

TEST_F(VarkstellJoystick, AListOfAnotherLengthIsCompletedAndAppliedWhenItComesBack)
{
    Build();
    const std::size_t before = Writes(FunctionData);

    // Two records for four functions: the joystick pads the list with defaults and writes it back.
    Write<ByteBlock>(FunctionData, Block({{false, 1}, {true, 0}}));
    EXPECT_EQ(Bytes(FunctionData), Block({{false, 1}, {true, 0}, {false, 0}, {false, 0}}));
    // Two writes: the test's block and the joystick's padded answer.
    EXPECT_EQ(Writes(FunctionData) - before, 2u);
    EXPECT_EQ(m_Joystick->GetFunction(0)->Type(), 1);
    // The record is applied as well as written: function 1 now requires the interlock.
    EXPECT_TRUE(m_Joystick->GetFunction(1)->InterlockEnabled());
    EXPECT_FALSE(m_Joystick->GetFunction(2)->InterlockEnabled());

    // A longer list keeps its first records.
    Write<ByteBlock>(FunctionData, Block({{true, 0}, {true, 1}, {true, 0}, {true, 1}, {true, 1}, {true, 1}}));
    EXPECT_EQ(Bytes(FunctionData), Block({{true, 0}, {true, 1}, {true, 0}, {true, 1}}));
    // Two more writes: the six-record block and its four-record answer.
    EXPECT_EQ(Writes(FunctionData) - before, 4u);
    EXPECT_EQ(m_Joystick->GetFunction(3)->Type(), 1);

    // The same list again changes nothing and writes nothing.
    Write<ByteBlock>(FunctionData, Block({{true, 0}, {true, 1}, {true, 0}, {true, 1}}));
    // Only the test's own write: a list that is already complete gets no answer.
    EXPECT_EQ(Writes(FunctionData) - before, 5u);
    EXPECT_EQ(Bytes(FunctionData), Block({{true, 0}, {true, 1}, {true, 0}, {true, 1}}));
}

TEST_F(VarkstellJoystick, UndecodableBlocksAreReadUpToTheirLastWholeRecord)
{
    const ByteBlock own = Defaults(4);
    struct {
        const char* name;
        const char* list;
        ByteBlock written;
        ByteBlock answer;
    } const rows[] = {
        {"empty", FunctionData, {}, own},
        {"version only", FunctionData, {1}, own},
        {"half a record", FunctionData, {1, 1}, own},
        {"a record and a half", FunctionData, {1, 1, 1, 1}, Block({{true, 1}, {false, 0}, {false, 0}, {false, 0}})},
        {"wrong version", FunctionData, {2, 1, 1, 1, 1, 1, 1, 1, 1}, own},
        {"version 0", FunctionData, {0, 1, 1, 1, 1, 1, 1, 1, 1}, own},
        {"combos, wrong version", ComboData, {7, 1, 1, 1, 1}, Defaults(2)},
        {"combos, truncated", ComboData, {1, 1, 1, 1}, Block({{true, 1}, {false, 0}})},
        {"panics, wrong version", PanicData, {255, 1, 1}, Defaults(1)},
        {"panics, half a record", PanicData, {1, 1}, Defaults(1)},
    };
    Build();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t before = Writes(row.list);
        Write<ByteBlock>(row.list, row.written);
        EXPECT_EQ(Writes(row.list) - before, 2u); // the block and the one answer
        EXPECT_EQ(Bytes(row.list), row.answer);
        // Restores defaults so the next row's block differs from the stored one; size / 2 is the
        // record count, e.g. 9 / 2 = 4 or 5 / 2 = 2.
        Write<ByteBlock>(row.list, Defaults(row.answer.size() / 2));
    }
}

TEST_F(VarkstellJoystick, AnyTypeButDualIsReportedAndRunsWithTwoAxes)
{
    for (const char* type : {"3-Axis", "Dual"}) {
        SCOPED_TRACE(type);
        m_Log.Clear();
        Write<ByteBlock>(FunctionData, Block({{false, 1}, {false, 0}, {false, 0}, {false, 0}}));
        Build({type, 0, false});
        const std::vector<std::string> expected =
            std::string(type) == "Dual" ? std::vector<std::string>{}
                                        : std::vector<std::string>{"Varkstell::Joystick - Unsupported type:3-Axis"};
        // Only a type other than Dual logs an error, and the text names that type.
        EXPECT_EQ(m_Log.Texts(LOG_ERR), expected);
        Stick(16384, -32768);
        // Both types feed the same two axes: x 16384 gives 50 in slot four, and y -32768 gives 100
        // in slot two.
        ExpectFed(Main, (Six{0, 100, 0, 50, 0, 0}));
        Stick(0, 0);
    }
}

TEST_F(VarkstellJoystick, CombosAndPanicsAreKeyedByNumberAndGoLiveLikeFunctions)
{
    Build();
    EXPECT_EQ(m_Joystick->GetCombo(2), m_Joystick->GetCombo(2));
    EXPECT_EQ(m_Joystick->GetCombo(2)->GetNumber(), 2);
    // GetPanic(2) adds a second panic to the one Create set up.
    EXPECT_NE(m_Joystick->GetPanic(1), m_Joystick->GetPanic(2));
    EXPECT_TRUE(m_Joystick->Matches("Varkstell", 1, 1));

    EnableCombo(1, true);
    // Combo 1 publishes its name and feeds functions 1 and 2.
    EXPECT_EQ(Active(), (Published{2, "Combo 1"}));
    Stick(16384, 0);
    EXPECT_EQ(Outputs("Varkstell1_JS1_ALT1"), HalfRight);
    EXPECT_EQ(Outputs(Alt2), HalfRight);
    Stick(0, 0);
    EnableCombo(1, false);
    // Combo 1 is momentary by default, so dropping its enable leaves nothing live.
    EXPECT_EQ(Active(), (Published{1, ""}));

    // A new panic extends the panic list on the next completion.
    Write<ByteBlock>(PanicData, {});
    // The answer now has two panic records because GetPanic(2) added a panic.
    EXPECT_EQ(Bytes(PanicData), Defaults(2));
}

// The store's echo arrives later, from the main loop.
class VarkstellJoystickQueuedEcho : public VarkstellJoystick {
protected:
    // Queued echo: the joystick sees a stored value only when DeliverEchoes runs, so its own
    // answers come back to it later.
    VarkstellJoystickQueuedEcho() : VarkstellJoystick(LocalTestFactory::Echo::Queued) {}
};

TEST_F(VarkstellJoystickQueuedEcho, OwnWritesComingBackWriteNothingMore)
{
    // Stored lists: one too short, one empty, one complete.
    Write<ByteBlock>(FunctionData, Block({{true, 1}}));
    Write<ByteBlock>(ComboData, {});
    Write<ByteBlock>(PanicData, Defaults(1));
    // Delivers the stored lists before the write counts are taken, so the counts below only cover
    // what Build and its echoes add.
    m_Factory.DeliverEchoes();
    const std::size_t functionWrites = Writes(FunctionData);
    const std::size_t comboWrites = Writes(ComboData);
    const std::size_t panicWrites = Writes(PanicData);

    Build();
    // Keeps delivering until a pass delivers nothing, since a delivered list can lead to another
    // write.
    while (m_Factory.DeliverEchoes() > 0) {
    }
    // One answer each for the short and empty lists and none for the complete panic list; the
    // echoes of those answers write nothing more.
    EXPECT_EQ(Writes(FunctionData) - functionWrites, 1u);
    EXPECT_EQ(Writes(ComboData) - comboWrites, 1u);
    EXPECT_EQ(Writes(PanicData) - panicWrites, 0u);
    EXPECT_EQ(Bytes(FunctionData), Block({{true, 1}, {false, 0}, {false, 0}, {false, 0}}));
    EXPECT_EQ(Bytes(ComboData), Defaults(2));
    EXPECT_TRUE(m_Joystick->GetFunction(0)->InterlockEnabled());
    EXPECT_EQ(m_Joystick->GetFunction(0)->Type(), 1);
    // Code 2 even though Main's record requires the interlock: this build adds no trigger.
    EXPECT_EQ(Active(), (Published{2, Main}));
}

} // namespace
