/*
 * Tests the TZLR joystick, which reads its axis items according to its type name and routes the
 * values to one of its functions or combos. It shows its state on a disable-lamp item and an
 * active-percent byte. The fixture builds a joystick in its creator's order; tests bind any enable
 * inputs and then call Initialize. Sticks move by writes to the raw axis items, and results are
 * read from each function's six outputs.
 */
#include "JoystickFixture.h"

#include "behaviours/BehaviorVisitor.h"
#include "behaviours/joysticks/Combo.h"
#include "behaviours/joysticks/Joystick.h"
#include "CoreData/LocalFactory.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <syslog.h>
#include <vector>

namespace {

using coredata::test::JoystickFixture;
using coredata::test::LocalTestFactory;
using coredata::test::NotificationCounter;
using coredata::test::Six;

constexpr Six Zeros{0, 0, 0, 0, 0, 0};

// A TZLR1 joystick 1 built in its creator's order, with the store's echo on.
class Joysticks : public JoystickFixture {
protected:
    Joysticks() : JoystickFixture(LocalTestFactory::Echo::Immediate) {}

    // Constructor, main function, the alternates, the combos with their members; the
    // caller runs Initialize once it has attached the inputs.
    std::shared_ptr<Joystick> Build(const std::string& type, std::uint8_t defaultNumber,
                                    const std::vector<int>& alternates = {},
                                    const std::vector<std::vector<int>>& comboMembers = {})
    {
        // The third to fifth arguments are the identity that Matches checks; the last is the
        // default combo number.
        auto joystick = std::make_shared<Joystick>("TZLR1_JS1", type, "TZLR", 1, 1, defaultNumber);
        // Function 0 is the main function, and asking for it creates it; without it the joystick
        // drives nothing.
        joystick->GetFunction(0);
        for (int number : alternates)
            joystick->GetFunction(static_cast<std::uint8_t>(number));
        for (std::size_t c = 0; c < comboMembers.size(); ++c) {
            // Combos are numbered from 1 and, like functions, are created on first request.
            auto combo = std::dynamic_pointer_cast<Combo>(joystick->GetCombo(static_cast<std::uint8_t>(c + 1)));
            combo->SetName("Combo " + std::to_string(c + 1));
            for (int number : comboMembers[c])
                combo->AddFunction(joystick->GetFunction(static_cast<std::uint8_t>(number)));
        }
        return joystick;
    }

    // An axis item's name is the joystick's name plus _1 or _2.
    void Stick(const std::string& axis, int raw) { Write<int>("TZLR1_JS1" + axis, raw, true); }
    Six Function(const std::string& which) { return Outputs("TZLR1_JS1_" + which); }
    bool LedOff() { return Read<bool>("TZLR1_JS1DisableLED", true); }
    // The byte holds the activity, with 128 added while winking.
    int ActivePercent() { return CoreData::LocalFactory::GetDatum<unsigned char>("TZLR1_JS1_ActivePercent", false)->Read(); }
};

TEST_F(Joysticks, ReadTheAxesTheirTypeNames)
{
    // FB maps _1 positive to Forward and negative to Backward, and LR maps _1 to Left and Right.
    // Dual reads _1 as LR and _2 as FB. _2 on FB, the lowercase fb and Twist drive nothing.
    struct {
        const char* type;
        const char* axis;
        int raw;
        Six main;
    } const rows[] = {
        {"FB", "_1", 16384, {50, 0, 0, 0, 0, 0}},   {"FB", "_1", -32768, {0, 100, 0, 0, 0, 0}},
        {"FB", "_2", 16384, Zeros},                 {"LR", "_1", -32768, {0, 0, 100, 0, 0, 0}},
        {"LR", "_1", 32767, {0, 0, 0, 100, 0, 0}},  {"Dual", "_1", 16384, {0, 0, 0, 50, 0, 0}},
        {"Dual", "_2", -16384, {0, 50, 0, 0, 0, 0}}, {"fb", "_1", 16384, Zeros},
        {"Twist", "_1", 16384, Zeros},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.type << row.axis << " " << row.raw);
        // Each row builds a new joystick, which is destroyed at the end of its iteration.
        auto joystick = Build(row.type, 0);
        joystick->Initialize();
        Stick(row.axis, row.raw);
        EXPECT_EQ(Function("MAIN"), row.main);
        // Returning the stick to 0 checks that the function comes to rest, and it leaves the raw
        // item at 0 for the next row.
        Stick(row.axis, 0);
        EXPECT_EQ(Function("MAIN"), Zeros);
    }
}

TEST_F(Joysticks, DriveTheFirstEnabledAlternateElseTheMainFunction)
{
    // Enables are bound, and Main is written true, before Initialize, so the joystick starts on
    // the main function.
    auto joystick = Build("Dual", 0, {1, 2});
    joystick->GetFunction(1)->AddEnable("Alt1", true);
    joystick->GetFunction(2)->AddEnable("Alt2", true);
    joystick->GetFunction(0)->AddEnable("Main", true);
    Write<bool>("Main", true, true);
    joystick->Initialize();

    Stick("_2", 16384);
    EXPECT_EQ(Function("MAIN"), (Six{50, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(LedOff());
    // The percent equals the largest output, 50, with nothing added for winking.
    EXPECT_EQ(ActivePercent(), 50);

    Write<bool>("Alt2", true, true);
    EXPECT_EQ(Function("ALT2"), (Six{50, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Function("MAIN"), Zeros);
    // With both alternates enabled, the lower number, ALT1, wins, and the one it displaces is
    // zeroed.
    Write<bool>("Alt1", true, true);
    EXPECT_EQ(Function("ALT1"), (Six{50, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Function("ALT2"), Zeros);
    EXPECT_EQ(Function("MAIN"), Zeros);
    EXPECT_FALSE(LedOff());

    // Nothing enabled: everything rests and the lamp says so, except while the
    // joysticks are being normalised.
    Write<bool>("Alt1", false, true);
    Write<bool>("Alt2", false, true);
    Write<bool>("Main", false, true);
    EXPECT_EQ(Function("ALT1"), Zeros);
    EXPECT_EQ(Function("ALT2"), Zeros);
    EXPECT_EQ(Function("MAIN"), Zeros);
    EXPECT_TRUE(LedOff());
    EXPECT_EQ(ActivePercent(), 0);
    Write<bool>("JoystickNormalizationModeActive", true);
    EXPECT_FALSE(LedOff());
    Write<bool>("JoystickNormalizationModeActive", false);
    EXPECT_TRUE(LedOff());
}

TEST_F(Joysticks, DriveAnEnabledComboElseTheDefaultCombo)
{
    // Default combo 2 holds functions 2 and 3. Combo 1 holds 1 and 2, but its enable is not
    // written yet.
    auto joystick = Build("FB", 2, {1, 2, 3}, {{1, 2}, {2, 3}});
    joystick->GetCombo(1)->AddEnable("Combo1", true);
    joystick->Initialize();
    EXPECT_FALSE(joystick->GetFunction(0)->IsEnabled()); // a default combo disables the main function

    Stick("_1", 16384);
    // Each member of the default combo receives the same values.
    EXPECT_EQ(Function("ALT2"), (Six{50, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Function("ALT3"), (Six{50, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Function("ALT1"), Zeros);
    EXPECT_EQ(Function("MAIN"), Zeros);
    EXPECT_FALSE(LedOff());

    // Enabling combo 1 moves the stick there at once.
    Write<bool>("Combo1", true, true);
    EXPECT_EQ(Function("ALT1"), (Six{50, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Function("ALT2"), (Six{50, 0, 0, 0, 0, 0}));
    // ALT2, which is in both combos, keeps its 50, while ALT3, only in combo 2, rests.
    EXPECT_EQ(Function("ALT3"), Zeros);
    EXPECT_EQ(Function("MAIN"), Zeros);
}

TEST_F(Joysticks, DriveNothingWhenTheDefaultComboDoesNotExist)
{
    // Default combo 3 is never built; only combos 1 and 2 exist.
    auto joystick = Build("FB", 3, {1, 2}, {{1}, {2}});
    joystick->GetFunction(0)->AddEnable("Main", true);
    joystick->Initialize();
    Stick("_1", 16384);
    for (const char* function : {"MAIN", "ALT1", "ALT2"})
        EXPECT_EQ(Function(function), Zeros) << function;
    EXPECT_TRUE(LedOff());

    // The lamp follows the main function's enable, which still drives nothing.
    Write<bool>("Main", true, true);
    EXPECT_FALSE(LedOff());
    Stick("_1", 32767);
    EXPECT_EQ(Function("MAIN"), Zeros);
}

TEST_F(Joysticks, ShowWinkingAndActivityOnTheModule)
{
    auto joystick = Build("LR", 0);
    joystick->Initialize();
    // Winking alone sets 128, and the stick then adds its 50 to make 178.
    Write<bool>("TZLR1_JS1Winking", true, true);
    EXPECT_EQ(ActivePercent(), 128);
    Stick("_1", -16384);
    EXPECT_EQ(ActivePercent(), 128 + 50);
    Write<bool>("TZLR1_JS1Winking", false, true);
    EXPECT_EQ(ActivePercent(), 50);
}

TEST_F(Joysticks, AnUnchangedStickRewritesTheOutputsOnly)
{
    auto joystick = Build("FB", 0, {1});
    joystick->Initialize();
    // The counters are attached after the first move, so only the repeated moves are counted.
    Stick("_1", 16384);

    NotificationCounter<int> forward(Item<int>("TZLR1_JS1_MAIN_FW", true));
    NotificationCounter<bool> moving(Item<bool>("TZLR1_JS1_MAIN_Moving", true));
    NotificationCounter<bool> led(Item<bool>("TZLR1_JS1DisableLED", true));
    NotificationCounter<unsigned char> percent(
        CoreData::LocalFactory::GetDatum<unsigned char>("TZLR1_JS1_ActivePercent", false));
    Stick("_1", 16384);
    // 16390 still gives 50 percent, so the outputs are rewritten with equal values while Moving,
    // the lamp and the percent are left alone.
    Stick("_1", 16390); // still 50 percent
    EXPECT_EQ(forward.values, (std::vector<int>{50, 50}));
    EXPECT_TRUE(moving.values.empty());
    EXPECT_TRUE(led.values.empty());
    EXPECT_TRUE(percent.values.empty());
}

TEST_F(Joysticks, TakeNeitherPanicsNorInterlocks)
{
    auto joystick = Build("FB", 0);
    // Each call returns a new, non-null panic and logs an error, so two calls give two objects and
    // two log lines.
    auto first = joystick->GetPanic(1);
    auto second = joystick->GetPanic(1);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(first, second);
    joystick->AddInterlock("TZLR1_JS1_TR", true);
    EXPECT_EQ(m_Log.Texts(LOG_ERR), (std::vector<std::string>{"TZLR / TZLS joysticks do not support panic functions!",
                                                               "TZLR / TZLS joysticks do not support panic functions!",
                                                               "TZLR / TZLS joystick add interlock not supported!"}));
}

TEST_F(Joysticks, KeepEveryObjectTheyMadeByNumber)
{
    auto joystick = Build("FB", 0, {1});
    EXPECT_EQ(joystick->GetFunction(1), joystick->GetFunction(1));
    EXPECT_NE(joystick->GetFunction(0), joystick->GetFunction(1));
    // Combo 4 was never built, yet it is created on request and carries the number asked for.
    EXPECT_EQ(joystick->GetCombo(4), joystick->GetCombo(4));
    EXPECT_EQ(joystick->GetCombo(4)->GetNumber(), 4);
    EXPECT_EQ(joystick->GetFunction(1)->GetName(), "TZLR1_JS1_ALT1");
}

TEST_F(Joysticks, WithoutAMainFunctionDriveNothing)
{
    // Function 0 is never requested here, and Initialize is never called.
    Joystick joystick("TZLR1_JS1", "FB", "TZLR", 1, 1, 0);
    auto alternate = joystick.GetFunction(1);
    alternate->AddEnable("Alt1", true);
    Write<bool>("Alt1", true, true);
    Stick("_1", 16384);
    EXPECT_EQ(Function("ALT1"), Zeros);
    EXPECT_TRUE(LedOff());
}

TEST_F(Joysticks, AreVisitedAsJoysticks)
{
    struct Finder : BehaviorVisitor {
        void VisitJoystick(JoystickBase& joystick) override { found.push_back(&joystick); }
        std::vector<JoystickBase*> found;
    } finder;
    auto joystick = Build("FB", 0);
    // Only the joystick itself calls VisitJoystick; visiting its main function adds nothing, so
    // one entry is found.
    joystick->Accept(finder);
    joystick->GetFunction(0)->Accept(finder);
    ASSERT_EQ(finder.found.size(), 1u);
    EXPECT_EQ(finder.found[0], joystick.get());
    EXPECT_TRUE(finder.found[0]->Matches("TZLR", 1, 1));
}

} // namespace
