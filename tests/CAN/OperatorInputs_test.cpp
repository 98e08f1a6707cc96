/*
 * Turns received CAN bits into operator input through momentary buttons, analog levels with press
 * and release thresholds, an encoder count and a key bit, and checks the result. Each test feeds a
 * mapped value raw bits through Receive. It then reads the button item, its "XML_<name>Stuck" item
 * or the key events recorded from the keyboard. An E-stop write or a communicating signal forces a
 * held button to be released before it counts again.
 */
#include "CAN/AnalogToMomentaryMappedValue.h"
#include "CAN/EncoderMappedValue.h"
#include "CAN/KeyMappedValue.h"
#include "CAN/MomentaryMappedValue.h"
#include "CoreData/LocalFactory.h"
#include "app/UInputKeyboard.h"

#include "MappingTestSupport.h"
#include "support/RecordingKeySink.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Keys = std::vector<std::pair<int, int>>;

const int Up = 103;
const int Down = 108;

using cantest::Receive;

class OperatorInputs : public cantest::ItemTest {
protected:
    // Declared before any button exists, holding false.
    OperatorInputs() : m_EStop(Item<bool>("EStopSignal", false)) {}

    bool Button(const std::string& name) { return CoreData::LocalFactory::GetDatum<bool>(name, false)->Read(); }
    // Got with no initial value, so the mapped value must have declared this item.
    bool Stuck(const std::string& name) { return m_Factory.Get<bool>("XML_" + name + "Stuck")->Read(); }

    // The key events since the last call.
    Keys TakeKeys()
    {
        // Key and value pairs, 1 a press and 0 a release; clearing makes each call return only new
        // events.
        Keys keys = m_Keys->Keys();
        m_Keys->events.clear();
        return keys;
    }

    std::shared_ptr<CoreData::Datum<bool>> m_EStop;
    // Declared before m_Keyboard, which is built from it; members are initialised in declaration
    // order.
    std::shared_ptr<coredata::test::RecordingKeySink> m_Keys = std::make_shared<coredata::test::RecordingKeySink>();
    // The display's keyboard, recording its events.
    KeyEvents m_Keyboard = UInputKeyboard::Keys(std::make_shared<UInputKeyboard>(m_Keys));
    MomentaryMappedValue::CommunicatingSignal m_Communicating;
};

struct Step {
    unsigned long raw;
    bool button;
    bool stuck;
};

// Suppressed, a 1 at start stays off and stuck until a 0 comes; unsuppressed, it presses at once
// but is still marked stuck until the release.
TEST_F(OperatorInputs, ButtonHeldAtStartCountsOnlyAfterAReleaseWhenSuppressed)
{
    struct Case {
        bool suppress;
        std::vector<Step> steps;
    } cases[] = {
        {true, {{1, false, true}, {1, false, true}, {0, false, false}, {1, true, false}}},
        {false, {{1, true, true}, {0, false, false}, {1, true, false}}},
    };
    for (const Case& c : cases) {
        auto button = MomentaryMappedValue::Create("Blast", m_Communicating, c.suppress);
        EXPECT_EQ(button->GetSize(), 1u);
        EXPECT_FALSE(button->IsByteSwapped());
        for (const Step& step : c.steps) {
            Receive(*button, step.raw);
            EXPECT_EQ(Button("Blast"), step.button) << c.suppress << " raw " << step.raw;
            EXPECT_EQ(Stuck("Blast"), step.stuck) << c.suppress << " raw " << step.raw;
        }
    }
}

TEST_F(OperatorInputs, EStopChangeDropsTheButtonUntilItIsReleased)
{
    auto button = MomentaryMappedValue::CreateNamed("Blast", "BlastButton", m_Communicating, true);
    Receive(*button, 0);
    Receive(*button, 1);
    ASSERT_TRUE(Button("Blast"));
    m_EStop->Write(false); // any write, whatever the value
    EXPECT_FALSE(Button("Blast"));
    // After the E-stop write a 1 stays dropped and stuck until a 0 clears the mark; only the next
    // 1 presses.
    for (const Step& step : {Step{1, false, true}, Step{0, false, false}, Step{1, true, false}}) {
        Receive(*button, step.raw);
        EXPECT_EQ(Button("Blast"), step.button) << step.raw;
        EXPECT_EQ(Stuck("BlastButton"), step.stuck) << step.raw;
    }
}

// Only a change of the signal to true drops a held button; a repeated true or a false leaves it
// pressed.
TEST_F(OperatorInputs, NodeComingBackMakesTheButtonStuckOnlyOnTheFirstTrue)
{
    auto button = MomentaryMappedValue::Create("Blast", m_Communicating, true);
    Receive(*button, 0);
    Receive(*button, 1);
    m_Communicating(true);
    EXPECT_FALSE(Button("Blast"));
    Receive(*button, 0);
    Receive(*button, 1);
    m_Communicating(true); // still communicating: no new event
    EXPECT_TRUE(Button("Blast"));
    m_Communicating(false);
    EXPECT_TRUE(Button("Blast"));
    m_Communicating(true);
    EXPECT_FALSE(Button("Blast"));
    Receive(*button, 1);
    EXPECT_FALSE(Button("Blast"));

    // Used again with the button gone; these calls need only return.
    button.reset();
    m_Communicating(false);
    m_Communicating(true);
    m_EStop->Write(true);
}

TEST_F(OperatorInputs, AnalogButtonPressesAndReleasesBeyondItsThresholds)
{
    struct Case {
        double press;
        double release;
        std::vector<std::pair<unsigned long, bool>> frames;
    } cases[] = {
        {4.0, 1.0, {{450, true}, {250, true}, {50, false}, {250, false}, {401, true}, {99, false}}},
        {1.0, 4.0, {{450, false}, {250, false}, {50, true}, {250, true}, {450, false}}},
    };
    // Scale 0.01: raw 450 reads 4.5, above press 4.0; 250 reads 2.5, inside the band, and keeps
    // the state; 50 reads 0.5, below release 1.0. With press 1.0 below release 4.0, it presses at
    // 0.5 and releases at 4.5.
    for (const Case& c : cases) {
        auto analog = AnalogToMomentaryMappedValue::CreateLocal("Horn", 16, true, 0.01, c.press, c.release);
        EXPECT_EQ(analog->GetSize(), 16u);
        EXPECT_TRUE(analog->IsByteSwapped());
        for (const auto& frame : c.frames) {
            const unsigned long raw = frame.first;
            // 450 is 0x01C2 and goes in as 0xC201.
            Receive(*analog, ((raw & 0xFF) << 8) | (raw >> 8)); // byte-swapped on the bus
            EXPECT_EQ(Button("Horn"), frame.second) << c.press << " raw " << raw;
        }
    }
}

TEST_F(OperatorInputs, AnalogStuckMarkIsOnlyPublished)
{
    auto inverted = std::make_shared<CoreData::DiscreteDatum<bool>>();
    // 8 bits, scale 1.0, press 200, release 100, not byte-swapped.
    auto analog = AnalogToMomentaryMappedValue::Create("Horn", inverted, 8, 1.0, 200, 100, false);
    for (const Step& step : {Step{250, true, true}, Step{150, true, true}, Step{50, false, false},
                             Step{150, false, false}}) {
        Receive(*analog, step.raw);
        EXPECT_EQ(Button("Horn"), step.button) << step.raw;
        EXPECT_EQ(Stuck("Horn"), step.stuck) << step.raw;
    }
    // The stuck item changes only with the next frame.
    m_EStop->Write(true);
    EXPECT_FALSE(Stuck("Horn")); // published with the next frame
    Receive(*analog, 250);
    EXPECT_TRUE(Button("Horn"));
    EXPECT_TRUE(Stuck("Horn"));
    // The band ends the stuck state only while not pressed.
    Receive(*analog, 150);
    EXPECT_TRUE(Stuck("Horn"));

    // The button starts from the item's current value.
    auto again = AnalogToMomentaryMappedValue::Create("Horn", inverted, 8, 1.0, 200, 100, false);
    Receive(*again, 150);
    EXPECT_TRUE(Button("Horn"));
}

TEST_F(OperatorInputs, EncoderTurnsCountStepsIntoKeyStrokes)
{
    auto Strokes = [](int key, int count) {
        Keys keys;
        for (int i = 0; i < count; ++i) {
            keys.emplace_back(key, 1);
            keys.emplace_back(key, 0);
        }
        return keys;
    };
    EncoderMappedValue encoder(Up, Down, 16, m_Keyboard);
    struct Case {
        unsigned long count;
        int key;
        int strokes;
    } cases[] = {
        {10, Up, 0}, {13, Up, 3}, {9, Down, 4}, {9, Up, 0}, {250, Down, 15},
        {4, Up, 10},     // the counter wraps
        {104, Up, 20},   // at most 20 strokes; the rest is lost
        {0x1FF, Down, 20}, // only the low 8 bits count: 104 -> 255
        {127, Down, 20},
    };
    // The first count only sets the reference; later ones step by the 8-bit difference: 9 to 250
    // is -15, 250 to 4 wraps to +10, 255 to 127 is -128 and goes Down, and more than 20 steps give
    // 20 strokes.
    for (const Case& c : cases) {
        Receive(encoder, c.count);
        EXPECT_EQ(TakeKeys(), Strokes(c.key, c.strokes)) << c.count;
    }
    // Forgets the last count, so 200 only sets a new reference.
    encoder.Reset();
    Receive(encoder, 200);
    EXPECT_TRUE(TakeKeys().empty());
    Receive(encoder, 198);
    EXPECT_EQ(TakeKeys(), Strokes(Down, 2));
}

TEST_F(OperatorInputs, KeyIsSentOncePerChangeOfItsBit)
{
    KeyMappedValue key(Up, m_Keyboard);
    // Only a change sends an event: 1 a press, 0 a release.
    for (unsigned long bit : {1ul, 1ul, 0ul, 0ul})
        Receive(key, bit);
    EXPECT_EQ(TakeKeys(), (Keys{{Up, 1}, {Up, 0}}));
}

TEST_F(OperatorInputs, NoneOfThemCanBeSent)
{
    auto momentary = MomentaryMappedValue::Create("Blast", m_Communicating, true);
    KeyMappedValue key(Up, m_Keyboard);
    EncoderMappedValue encoder(Up, Down, 8, m_Keyboard);
    // Retrieve throws runtime_error with the paired message for these three.
    const std::pair<MappedValue*, const char*> throwing[] = {
        {momentary.get(), "Momentary mapped value retrieval not supported"},
        {&key, "KeyMappedValue retrieval not supported"},
        {&encoder, "EncoderMappedValue retrieval not supported"},
    };
    for (const auto& c : throwing) {
        Bits data;
        try {
            c.first->Retrieve(data);
            ADD_FAILURE() << c.second;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.second);
        }
    }
    // The analog button logs one error instead and leaves the bits empty.
    auto analog = AnalogToMomentaryMappedValue::CreateLocal("Horn", 8, false, 1.0, 2, 1);
    Bits data;
    analog->Retrieve(data);
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(m_Log.Texts(LOG_ERR), std::vector<std::string>{"AnalogToMomentaryMappedValue::Retrieve not supported"});
}

} // namespace
