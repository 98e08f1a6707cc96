/*
 * Tests the Oxvel grip joystick's state machine: idle, waiting and active, driven by the
 * interlock, the time the stick has spent off centre, and the function enables. The fixture builds
 * module 1's joystick with a 250 ms timer. It then writes axis, interlock and enable values
 * through the fixture, and the immediate echo hands each write to the joystick at once. Each test
 * reads back the published active function name and every function's six outputs. The table tests
 * reset to idle, with the stick centred and the interlock released, before each row, then use
 * Arrange to reach the row's start state.
 */
#include "behaviours/joysticks/JoystickFixture.h"

#include "behaviours/BehaviorVisitor.h"
#include "behaviours/joysticks/Combo.h"
#include "behaviours/joysticks/Oxvel/Joystick.h"
#include "CoreData/TimerFactory.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <syslog.h>
#include <vector>

namespace {

using coredata::test::JoystickFixture;
using coredata::test::LocalTestFactory;
using coredata::test::Six;
using GripState = Oxvel::Joystick::State;

constexpr Six Zeros{0, 0, 0, 0, 0, 0};
// What X(16384) feeds the live function: 16384 reads as 50 in the fourth slot, and 32767 reads as
// 100.
constexpr Six HalfRight{0, 0, 0, 50, 0, 0};
const std::string Main = "Oxvel1_JS1_MAIN";
const std::string Alt1 = "Oxvel1_JS1_ALT1";
const std::string Alt2 = "Oxvel1_JS1_ALT2";

// The grip of Oxvel module 1 as its creator builds it: the main function, alternates
// 1 and 2 with the enables "GripEnable1" and "GripEnable2", then Initialize. The
// stick starts centred and the interlock released.
class GripJoystick : public JoystickFixture {
protected:
    // Immediate echo: each Write reaches the joystick before the next line runs, so every state
    // check sees the effect of the write before it.
    GripJoystick() : JoystickFixture(LocalTestFactory::Echo::Immediate)
    {
        // The 250 ms timer sets the window: the interlock still counts after 249 ms off centre but
        // not after 250 (see TheInterlockCountsWithin250MillisecondsOfLeavingCentre).
        m_Joystick = std::make_shared<Oxvel::Joystick>(1, CoreData::TimerFactory::Make(250, false));
        // Function 0 is Main and gets no enable; only alternates 1 and 2 do.
        m_Joystick->GetFunction(0);
        for (std::uint8_t number : {1, 2})
            m_Joystick->GetFunction(number)->AddEnable("GripEnable" + std::to_string(number), true);
        // Initialize runs after every function and enable is registered.
        m_Joystick->Initialize();
    }

    void X(int raw) { Write<int>("OxvelXAxis", raw, true); }
    void Y(int raw) { Write<int>("OxvelYAxis", raw, true); }
    void Z(int raw) { Write<int>("OxvelZAxis", raw, true); }
    void Interlock(bool held) { Write<bool>("OxvelInterlock", held, true); }
    void Enable(int number, bool on) { Write<bool>("GripEnable" + std::to_string(number), on, true); }
    std::string ActiveName() { return Read<std::string>("ActiveOxvelFunction"); }
    // GetState returns an int, which the tests compare with the GripState enumerators.
    int State() const { return m_Joystick->GetState(); }

    // From idle with the stick centred: the interlock pressed for Active, the stick
    // half right for 100 ms (window open) or 300 ms (closed), the interlock pressed
    // for Waiting. True when the joystick is in the state.
    bool Arrange(int state, bool windowOpen)
    {
        // Pressed while centred, the interlock makes Main live straight away, so the stick leaves
        // centre only after the joystick is already active.
        if (state == GripState::Active)
            Interlock(true);
        X(16384);
        // 100 ms is below the 250 ms timer, so the window stays open; 300 ms is past it, so the
        // window is closed.
        m_Clock.Advance(windowOpen ? 100 : 300);
        // Pressing only after the window has closed is what leads to Waiting; idle rows press
        // nothing.
        if (state == GripState::Waiting)
            Interlock(true);
        return State() == state;
    }

    // Only the live function (none for "") is fed the stick's values; all others
    // read zeros.
    void ExpectFed(const std::string& live, const Six& values)
    {
        // Passing "" as live matches no name, so every function must read zeros.
        for (const std::string& function : {Main, Alt1, Alt2})
            EXPECT_EQ(Outputs(function), function == live ? values : Zeros) << function;
    }

    std::shared_ptr<Oxvel::Joystick> m_Joystick;
};

TEST_F(GripJoystick, InterlockTransitions)
{
    // The window is open while the stick has been off centre for 100 ms, closed after
    // 300 ms; the stick stays half right. Waiting only arises with the window closed.
    struct {
        const char* line;
        // Row labels name the start state by number (0 idle, 1 waiting, 2 active) and then the
        // interlock value written.
        int state;
        bool windowOpen;
        bool value;
        int next;
        const std::string& live;
    } const rows[] = {
        {"0 true, window open: activate", GripState::Idle, true, true, GripState::Active, Main},
        {"0 true, window closed: wait", GripState::Idle, false, true, GripState::Waiting, ""},
        {"1 false: idle", GripState::Waiting, false, false, GripState::Idle, ""},
        {"2 false: deactivate (window open)", GripState::Active, true, false, GripState::Idle, ""},
        {"2 false: deactivate (window closed)", GripState::Active, false, false, GripState::Idle, ""},
        {"other: 0 false", GripState::Idle, true, false, GripState::Idle, ""},
        {"other: 1 true", GripState::Waiting, false, true, GripState::Waiting, ""},
        {"other: 2 true (window open)", GripState::Active, true, true, GripState::Active, Main},
        {"other: 2 true (window closed)", GripState::Active, false, true, GripState::Active, Main},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        // Centring before the release means a row left waiting first goes active and then drops to
        // idle, so every row starts from Idle.
        X(0);
        Interlock(false);
        ASSERT_EQ(State(), GripState::Idle);

        ASSERT_TRUE(Arrange(row.state, row.windowOpen));

        Interlock(row.value);
        EXPECT_EQ(State(), row.next);
        EXPECT_EQ(ActiveName(), row.live);
        // Example: from Idle with the window open, interlock true gives Active with Main live, and
        // Main is fed HalfRight because the stick is still half right.
        ExpectFed(row.live, HalfRight);
    }
}

TEST_F(GripJoystick, EnableTransitions)
{
    // Before the window is set (stick half right for 100 ms: open, 300 ms: closed),
    // with the stick centred: `before` enabled (selected while idle; made live by the
    // interlock when active), function 1 latching when asked. Then function `f`'s
    // enable changes. Afterwards, centring the stick with the interlock held shows
    // what was selected.
    struct {
        const char* line;
        int state;
        int before;
        // When set, function 1 is switched to type 1 before the window is set; the third row from
        // the end shows this keeps it live when its enable drops.
        bool latching;
        bool windowOpen;
        // The number of the function whose enable this row changes.
        int f;
        bool value;
        int next;
        const std::string& live;
        const std::string& liveOnceCentred;
    } const rows[] = {
        {"0 true, window open: select f", GripState::Idle, 0, false, true, 2, true, GripState::Idle, "", Alt2},
        {"0 true, window closed: none", GripState::Idle, 0, false, false, 2, true, GripState::Idle, "", Main},
        {"0 false, f selected: select main", GripState::Idle, 2, false, true, 2, false, GripState::Idle, "", Main},
        {"0 false, f not selected: none", GripState::Idle, 1, false, true, 2, false, GripState::Idle, "", Alt1},
        {"1 true: none", GripState::Waiting, 0, false, false, 2, true, GripState::Waiting, "", Main},
        {"1 false: none", GripState::Waiting, 2, false, false, 2, false, GripState::Waiting, "", Main},
        {"2 true, window closed: none", GripState::Active, 0, false, false, 2, true, GripState::Active, Main, Main},
        {"2 true, window open, active alternate of type 0: none", GripState::Active, 1, false, true, 2, true,
         GripState::Active, Alt1, Alt1},
        {"2 true, window open, active main: f live", GripState::Active, 0, false, true, 2, true, GripState::Active, Alt2,
         Alt2},
        {"2 true, window open, active of type 1: f live", GripState::Active, 1, true, true, 2, true, GripState::Active, Alt2,
         Alt2},
        {"2 false, f not active: none", GripState::Active, 0, false, true, 2, false, GripState::Active, Main, Main},
        {"2 false, active of type 1: none", GripState::Active, 1, true, true, 1, false, GripState::Active, Alt1, Alt1},
        {"2 false, window closed: deactivate and wait", GripState::Active, 1, false, false, 1, false, GripState::Waiting, "",
         Main},
        {"2 false, window open: main live", GripState::Active, 1, false, true, 1, false, GripState::Active, Main, Main},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        X(0);
        Interlock(false);
        for (int number : {1, 2})
            Enable(number, false);
        // Undoes a type 1 left on function 1 by a latching row.
        m_Joystick->GetFunction(1)->SetType(0);
        Interlock(true); // and released again: the selection is back at main
        Interlock(false);
        ASSERT_EQ(State(), GripState::Idle);

        if (row.before != 0)
            Enable(row.before, true);
        if (row.latching)
            m_Joystick->GetFunction(1)->SetType(1);
        ASSERT_TRUE(Arrange(row.state, row.windowOpen));

        // Example: "0 true, window closed": enabling 2 while idle with the stick off centre for
        // 300 ms selects nothing, so the centred press below brings Main live.
        Enable(row.f, row.value);
        EXPECT_EQ(State(), row.next);
        EXPECT_EQ(ActiveName(), row.live);
        ExpectFed(row.live, HalfRight);

        // Centring and pressing the interlock shows what the change left selected, whatever state
        // the row ended in.
        X(0);
        Interlock(true);
        EXPECT_EQ(ActiveName(), row.liveOnceCentred);
        Y(16384);
        // Y(16384) feeds 50 to the first slot of whichever function went live.
        ExpectFed(row.liveOnceCentred, {50, 0, 0, 0, 0, 0});
        Y(0);
    }
}

TEST_F(GripJoystick, CentredInterlockMakesTheMainFunctionLiveWithAllSixDirections)
{
    EXPECT_EQ(ActiveName(), "");
    Interlock(true);
    EXPECT_EQ(State(), GripState::Active);
    EXPECT_EQ(ActiveName(), Main);

    X(32767);
    ExpectFed(Main, {0, 0, 0, 100, 0, 0});
    X(0);
    Z(-16384);
    ExpectFed(Main, {0, 0, 0, 0, 50, 0});
    Z(32767);
    Y(-32768);
    // Y(-32768) fills the second slot and Z(32767) the sixth, each at 100, while X is back at
    // centre.
    ExpectFed(Main, {0, 100, 0, 0, 0, 100});

    Interlock(false);
    EXPECT_EQ(ActiveName(), "");
    ExpectFed("", Zeros);
    EXPECT_EQ(State(), GripState::Idle);
}

TEST_F(GripJoystick, TheInterlockCountsWithin250MillisecondsOfLeavingCentre)
{
    X(16384);
    m_Clock.Advance(249);
    Interlock(true);
    EXPECT_EQ(ActiveName(), Main);
    ExpectFed(Main, HalfRight);

    Interlock(false);
    X(0);
    X(16384);
    m_Clock.Advance(250);
    Interlock(true);
    EXPECT_EQ(State(), GripState::Waiting);
    EXPECT_EQ(ActiveName(), "");
    ExpectFed("", Zeros);
}

TEST_F(GripJoystick, PressedTooLateWaitsForTheStickToCentre)
{
    X(16384);
    m_Clock.Advance(300);
    Interlock(true);
    EXPECT_EQ(State(), GripState::Waiting);
    // Moving further out does not reopen the window.
    X(32767); // further out: the window stays closed
    EXPECT_EQ(ActiveName(), "");
    ExpectFed("", Zeros);

    // Centring while Waiting makes Main live without another press.
    X(0);
    EXPECT_EQ(State(), GripState::Active);
    EXPECT_EQ(ActiveName(), Main);
    Y(16384);
    ExpectFed(Main, {50, 0, 0, 0, 0, 0});

    // Released while waiting: nothing goes live at centre.
    Interlock(false);
    Y(0);
    X(16384);
    m_Clock.Advance(300);
    Interlock(true);
    // Released while still waiting, so the centring that follows finds the joystick idle.
    Interlock(false);
    X(0);
    EXPECT_EQ(State(), GripState::Idle);
    EXPECT_EQ(ActiveName(), "");
}

TEST_F(GripJoystick, AnEnabledFunctionGoesLiveOnceThenTheSelectionFallsBackToMain)
{
    Enable(2, true);
    // Enable 2 was set while idle, so the interlock makes Alt2 live instead of Main.
    Interlock(true);
    EXPECT_EQ(ActiveName(), Alt2);
    X(-32768);
    // X(-32768) fills the third slot with 100.
    ExpectFed(Alt2, {0, 0, 100, 0, 0, 0});
    X(0);

    Interlock(false);
    ExpectFed("", Zeros);
    // Enable 2 is still on, yet the second press brings Main: the selection was used up once.
    Interlock(true);
    EXPECT_EQ(ActiveName(), Main);
}

TEST_F(GripJoystick, FunctionDisabledAfterTheWindowWaitsForCentreThenTheMainFunctionGoesLive)
{
    Enable(2, true);
    Interlock(true);
    X(16384);
    // 251 ms takes the stick past the 250 ms window while Alt2 is live.
    m_Clock.Advance(251);
    ExpectFed(Alt2, HalfRight);

    // With the window closed, dropping the enable sends the joystick to Waiting, and nothing is
    // fed until the stick centres.
    Enable(2, false);
    EXPECT_EQ(State(), GripState::Waiting);
    ExpectFed("", Zeros);
    X(0);
    EXPECT_EQ(ActiveName(), Main);
    X(-16384);
    ExpectFed(Main, {0, 0, 50, 0, 0, 0});
}

TEST_F(GripJoystick, CombosAndPanicsAreSelectedLikeFunctions)
{
    // GetCombo hands out one object per number; repeat calls return the same pointer.
    auto combo = std::dynamic_pointer_cast<Combo>(m_Joystick->GetCombo(3));
    ASSERT_TRUE(combo);
    EXPECT_EQ(m_Joystick->GetCombo(3), combo);
    EXPECT_EQ(combo->GetNumber(), 3);
    combo->SetName("Both wings");
    combo->AddFunction(m_Joystick->GetFunction(1));
    combo->AddFunction(m_Joystick->GetFunction(2));
    combo->AddEnable("GripCombo", true);
    EXPECT_EQ(m_Joystick->GetPanic(1), m_Joystick->GetPanic(1));
    // Panics are also keyed by number: the same number gives the same object and a different
    // number a different one.
    EXPECT_NE(m_Joystick->GetPanic(1), m_Joystick->GetPanic(2));

    Write<bool>("GripCombo", true, true);
    Interlock(true);
    // A live combo publishes its own name and feeds each of its functions; Main, which is not in
    // it, reads zeros.
    EXPECT_EQ(ActiveName(), "Both wings");
    Y(16384);
    EXPECT_EQ(Outputs(Alt1), (Six{50, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Outputs(Alt2), (Six{50, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Outputs(Main), Zeros);
}

TEST_F(GripJoystick, OnlyLogsForInterlockAndInitialize)
{
    struct Visitor : BehaviorVisitor {
        JoystickBase* seen = nullptr;
        // Records the joystick it is handed, to check that Accept dispatches to VisitJoystick.
        void VisitJoystick(JoystickBase& joystick) override { seen = &joystick; }
    } visitor;
    m_Joystick->Accept(visitor);
    EXPECT_EQ(visitor.seen, m_Joystick.get());
    EXPECT_TRUE(m_Joystick->Matches("Oxvel", 1, 1));
    EXPECT_EQ(m_Joystick->GetFunction(0)->GetName(), Main);

    m_Log.Clear();
    // AddInterlock and Initialize each add one debug line and change nothing else: the
    // OxvelInterlock press below still makes Main live.
    m_Joystick->AddInterlock("Anything", true);
    m_Joystick->Initialize();
    EXPECT_EQ(m_Log.Texts(LOG_DEBUG), (std::vector<std::string>{"Oxvel::Joystick::AddInterlock::Placeholder!",
                                                                 "Oxvel::Joystick::Initialize::Placeholder!"}));
    Interlock(true);
    EXPECT_EQ(ActiveName(), Main);
}

} // namespace
