/*
 * Drives a JoystickNormalizer over fixture-made joystick modules by writing the normalisation
 * state and the change-joystick signal into the store. It then checks which winking items are on,
 * which calibration states were written, the frames on the recording bus and the verdict the
 * virtual clock brings. Each test adds its modules and touches the items it will read so that the
 * fixture holds them, and only then calls Start, which hands the module list to the normaliser's
 * constructor. In these tests state 1 chooses a joystick, states 2 and 3 step its module's
 * calibration, and 4 starts a one-second verdict; other values only end the choice.
 */
#include "JoystickServicesFixture.h"
#include "JoystickServices/JoystickNormalizer.h"

#include <syslog.h>

namespace {

using namespace coredata::test;

// The display writes the state and the change-joystick signal from another process:
// the normaliser hears each write once.
class JoystickNormalizerTest : public JoystickServicesFixture {
protected:
    // Builds a fresh normaliser over the current m_Modules and a network on the fixture's
    // recording bus; tests reset m_Normalizer before clearing the modules and starting again.
    void Start() { m_Normalizer = std::make_unique<JoystickNormalizer>(m_Modules, Network()); }

    void State(int value) { Store<int>("JoystickNormalizationState", value); }
    int State() { return Stored<int>("JoystickNormalizationState"); }
    // Writing true moves the selection forward and false moves it back; repeated writes of the
    // same value each move it, as three Next calls in a row step three times below.
    void Next() { Store<bool>("Normalization_ChangeJoystickSignal", true); }
    void Previous() { Store<bool>("Normalization_ChangeJoystickSignal", false); }

    bool Winking(unsigned module, unsigned joystick)
    {
        // Builds a name such as TZLR2_JS1Winking for module 2, joystick 1; only TZLR items are
        // read this way, so Varkstell winking items need their own Local.
        return Local<bool>("TZLR" + std::to_string(module) + "_JS" + std::to_string(joystick) + "Winking")->Read();
    }
    // The winking joysticks of TZLR modules 1 and 2, as "module.joystick".
    std::vector<std::string> WinkingJoysticks()
    {
        std::vector<std::string> winking;
        // Module 1 before module 2, joysticks 1 to 5 each, so the list is always sorted and
        // EXPECT_EQ compares which joysticks wink, not the order of their writes.
        for (unsigned module = 1; module <= 2; ++module)
            for (unsigned joystick = 1; joystick <= 5; ++joystick)
                if (Winking(module, joystick))
                    winking.push_back(std::to_string(module) + "." + std::to_string(joystick));
        return winking;
    }
    int Calibration(unsigned part, unsigned module)
    {
        // The name starts with the decimal part number, so Calibration(TZLR, 2) reads TZLR module
        // 2's state; tests call it before Start so that the fixture holds the item.
        return Local<int>(std::to_string(part) + "_" + std::to_string(module) + "_CalibrationState")->Read();
    }

    std::unique_ptr<JoystickNormalizer> m_Normalizer;
};

using Joysticks = std::vector<std::string>;

TEST_F(JoystickNormalizerTest, SelectionRunsOverEveryModuleAndWrapsBothWays)
{
    // Masks 0b011 and 0b001 give joysticks 1 and 2 on module 1 and joystick 1 on module 2, so the
    // cycle is 1.1, 1.2, 2.1.
    AddModule(TZLR, 1, 0b011);
    AddModule(TZLR, 2, 0b001);
    WinkingJoysticks(); // the fixture holds the items from here on
    Start();
    EXPECT_TRUE(Stored<bool>("NormalizableJoysticksDetected"));

    State(1);
    EXPECT_EQ(WinkingJoysticks(), Joysticks{"1.1"});
    // Forward from 1.1 the selection visits 1.2 and 2.1, then wraps from the last joystick back to
    // the first.
    const Joysticks forward[] = {{"1.2"}, {"2.1"}, {"1.1"}};
    for (const Joysticks& expected : forward) {
        Next();
        EXPECT_EQ(WinkingJoysticks(), expected);
    }
    // Backward from 1.1 it wraps to the last joystick, 2.1, walks down to 1.1 and wraps again.
    const Joysticks backward[] = {{"2.1"}, {"1.2"}, {"1.1"}, {"2.1"}};
    for (const Joysticks& expected : backward) {
        Previous();
        EXPECT_EQ(WinkingJoysticks(), expected);
    }

    // State 0 turns every winking item off.
    State(0);
    EXPECT_EQ(WinkingJoysticks(), Joysticks{});
    Next();
    EXPECT_EQ(WinkingJoysticks(), Joysticks{}) << "the selection moves only while the state is 1";
    // Back at state 1, the joystick selected before state 0 winks again rather than the first one.
    State(1);
    EXPECT_EQ(WinkingJoysticks(), Joysticks{"2.1"}) << "the selection is kept";
    // Choosing and winking put nothing on the bus.
    EXPECT_TRUE(m_Bus->m_SentFrames.empty());
}

TEST_F(JoystickNormalizerTest, OneJoystickStaysSelectedAndWinksAgain)
{
    // Only joystick 3 of module 1 exists, so every move lands on the same joystick.
    AddModule(TZLR, 1, 0b100);
    auto winking = Local<bool>("TZLR1_JS3Winking");
    std::vector<bool> writes;
    // Hooked before Start, so any write made while starting would show; the expected list holds
    // none.
    winking->changed = [&](CoreData::Datum<bool>&, const bool& on) { writes.push_back(on); };
    Start();

    State(1);
    Next();
    Previous();
    // State 1 writes true; Next and Previous each write false and then true, even though the
    // joystick does not change.
    EXPECT_EQ(writes, (std::vector<bool>{true, false, true, false, true}));
}

TEST_F(JoystickNormalizerTest, WinkingItemsOfBothModels)
{
    // Varkstell module 1 joysticks 1 and 2 come before TZLR module 2 joystick 3, in the order the
    // modules were added.
    AddModule(Varkstell, 1, 0b11);
    AddModule(TZLR, 2, 0b100);
    auto varkstell = Local<bool>("Varkstell1WinkingHoistJS");
    auto tzlr = Local<bool>("TZLR2_JS3Winking");
    Start();

    std::vector<bool> varkstellWrites;
    // Hooked after Start, so the list holds only the writes caused by the state and signal below.
    varkstell->changed = [&](CoreData::Datum<bool>&, const bool& on) { varkstellWrites.push_back(on); };

    State(1);
    EXPECT_TRUE(varkstell->Read());
    Next();
    EXPECT_TRUE(varkstell->Read()) << "one winking item for both Varkstell joysticks";
    EXPECT_FALSE(tzlr->Read());
    Next();
    EXPECT_FALSE(varkstell->Read());
    EXPECT_TRUE(tzlr->Read());
    // The expected writes are true at state 1, false and true on moving between its own two
    // joysticks, then false on moving to the TZLR joystick.
    EXPECT_EQ(varkstellWrites, (std::vector<bool>{true, false, true, false}));
    // There is no TZLR module 1 here, so its winking item stays false.
    EXPECT_FALSE(Local<bool>("TZLR1_JS1Winking")->Read());
}

TEST_F(JoystickNormalizerTest, CalibrationStepsGoToTheSelectedJoysticksModule)
{
    AddModule(TZLR, 1, 0b001);
    // The order is TZLR module 1 joystick 1, then TZLR module 2 joystick 3, so one Next selects
    // module 2.
    AddModule(TZLR, 2, 0b100);
    Calibration(TZLR, 1);
    Calibration(TZLR, 2);
    Start();

    State(1);
    Next();
    State(2);
    // Step 2 writes only the selected joystick's module; module 1 keeps 0.
    EXPECT_EQ(Calibration(TZLR, 2), 5);
    EXPECT_EQ(Calibration(TZLR, 1), 0);
    State(3);
    EXPECT_EQ(Calibration(TZLR, 2), 6);
    // State 0 writes 0 back to the selected module's calibration state.
    State(0);
    EXPECT_EQ(Calibration(TZLR, 2), 0);
}

TEST_F(JoystickNormalizerTest, StepsWithoutAChoiceUseTheFirstJoystick)
{
    // The Varkstell module is added first, and its only joystick is 2.
    AddModule(Varkstell, 1, 0b10);
    AddModule(TZLR, 1, 0b001);
    Calibration(Varkstell, 1);
    Start();

    // No state 1 came first, so nothing was chosen and step 2 goes to the first joystick, the
    // Varkstell's.
    State(2);
    EXPECT_EQ(Calibration(Varkstell, 1), 3);
    State(3);
    EXPECT_EQ(Calibration(Varkstell, 1), 4);
}

TEST_F(JoystickNormalizerTest, VerdictAfterOneSecondAndTheModuleIsReset)
{
    struct Verdict {
        bool failed;
        int state;
    };
    // Each run sets one NormErr value: true must end in state 5, false in state 6.
    for (const Verdict verdict : {Verdict{true, 5}, Verdict{false, 6}}) {
        SCOPED_TRACE(verdict.state);
        m_Modules.clear();
        // Registered before AddModule, as the fixture requires, so the module finds its own
        // record.
        Register(TZLR, 2, 0x25);
        AddModule(TZLR, 2, 0b001);
        auto winking = Local<bool>("TZLR2_JS1Winking");
        // Written before Start, so it is set well before the timer fires.
        Local<bool>("TZLR2JS1NormErr")->Write(verdict.failed);
        Start();

        State(1);
        State(2);
        EXPECT_EQ(Calibration(TZLR, 2), 1);
        // State 4 clears the calibration state and the winking item at once and starts the timer.
        State(4);
        EXPECT_EQ(Calibration(TZLR, 2), 0);
        EXPECT_FALSE(winking->Read());
        // At 999 ms the state is still 4 and the bus is empty; the verdict comes at 1000 ms
        // exactly.
        m_Clock.Advance(999);
        EXPECT_EQ(State(), 4);
        EXPECT_TRUE(TakeSent().empty());
        m_Clock.Advance(1);
        EXPECT_EQ(State(), verdict.state);
        EXPECT_EQ(Calibration(TZLR, 2), 0);
        // Exactly one frame is sent at the verdict.
        EXPECT_EQ(TakeSent(), std::vector<std::string>{"000#8125000000000000"});
        m_Clock.Advance(5000);
        EXPECT_TRUE(TakeSent().empty()) << "the timer runs once";
        EXPECT_FALSE(FatalReported()) << CriticalLog();
        // Destroys the normaliser and empties the module list and Devices, so that the next run
        // registers and builds from nothing.
        m_Normalizer.reset();
        m_Modules.clear();
        Store<CoreData::RegisteredDeviceList>("Devices", CoreData::RegisteredDeviceList());
    }
}

TEST_F(JoystickNormalizerTest, AnUnregisteredModuleIsReportedAndNotReset)
{
    Register(TZLR, 2, 0x25);
    // The registered device is TZLR module 2, but the module made is TZLR module 1, so it has no
    // record.
    AddModule(TZLR, 1, 0b001);
    Start();
    // Drops the reports made while starting, so FatalReported below shows only what the verdict
    // does.
    ClearFatalReports();

    // State 4 straight away, without 1 or 2, still starts the timer.
    State(4);
    m_Clock.Advance(1000);
    // The verdict gives state 6 here, and the missing record is reported as fatal.
    EXPECT_EQ(State(), 6);
    EXPECT_TRUE(FatalReported());
    EXPECT_TRUE(m_Log.Contains("FATAL ERROR: Module # 1 Part # 57268 was not found in the registered devices"));
    EXPECT_TRUE(TakeSent().empty()) << "a reset of node 0 would restart every node";
    EXPECT_FALSE(m_Log.Contains("CANOpenNetwork::ResetNode: 0 is not a node id, no reset sent")) << "none was asked for";
}

TEST_F(JoystickNormalizerTest, OtherValuesOnlyEndTheChoice)
{
    // Joysticks 1 and 2 on TZLR module 1; 7 and -1 are values with no step of their own.
    AddModule(TZLR, 1, 0b011);
    WinkingJoysticks();
    Calibration(TZLR, 1);
    Start();

    for (int value : {7, -1}) {
        SCOPED_TRACE(value);
        State(1);
        const Joysticks before = WinkingJoysticks();
        // The value leaves the winking items as they were but drops the change-joystick handler.
        State(value);
        EXPECT_EQ(WinkingJoysticks(), before) << "nothing else happens";
        Next();
        EXPECT_EQ(WinkingJoysticks(), before) << "the change-joystick handler is gone";
    }
    // State 2 writes calibration 1 for joystick 1 of module 1; 7 and -1 after it leave that value
    // and install no handler.
    State(2);
    State(7);
    State(-1);
    EXPECT_EQ(Calibration(TZLR, 1), 1);
    Next();
    EXPECT_EQ(WinkingJoysticks(), Joysticks{"1.1"}) << "no handler after a value that did not follow 1";
    // Neither 7 nor -1 started a timer, so 2000 ms pass without a frame.
    m_Clock.Advance(2000);
    EXPECT_TRUE(m_Bus->m_SentFrames.empty());
}

TEST_F(JoystickNormalizerTest, ChoosingTwiceDoesNotMoveTheSelection)
{
    AddModule(TZLR, 1, 0b011);
    WinkingJoysticks();
    Start();

    State(1);
    // A second state 1 must not add a second handler: with two handlers one Next would move 1.1 to
    // 1.2 and back to 1.1, and the check would see 1.1.
    State(1);
    EXPECT_EQ(WinkingJoysticks(), Joysticks{"1.1"});
    Next();
    EXPECT_EQ(WinkingJoysticks(), Joysticks{"1.2"}) << "one handler, installed again";
}

TEST_F(JoystickNormalizerTest, WithoutJoysticksNothingHappens)
{
    // A mask of 0 gives the module no joysticks, so nothing is detected.
    AddModule(TZLR, 1, 0);
    Start();
    EXPECT_FALSE(Stored<bool>("NormalizableJoysticksDetected"));

    // Every state value, a signal and two seconds change nothing: the state stays 4, no frame is
    // sent and nothing fatal is reported.
    for (int value : {1, 2, 3, 4})
        State(value);
    Next();
    m_Clock.Advance(2000);
    EXPECT_EQ(State(), 4);
    EXPECT_TRUE(m_Bus->m_SentFrames.empty());
    EXPECT_FALSE(FatalReported()) << CriticalLog();

    // Starting again with no modules at all gives the same quiet result.
    m_Normalizer.reset();
    m_Modules.clear();
    Start();
    State(4);
    m_Clock.Advance(1000);
    EXPECT_EQ(State(), 4);
    EXPECT_FALSE(Stored<bool>("NormalizableJoysticksDetected"));
}

} // namespace
