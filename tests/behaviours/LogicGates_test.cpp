/*
 * Tests the logic-gate behaviours against the fixture's local store. AND and OR blocks write
 * XML_AND<n> or XML_OR<n> from their bound inputs, and a NOT block's single input can be replaced.
 * Stuck flags named XML_<item>Stuck pass along a chain of gates, a rebound splitter follows its
 * new input, and block numbers are compared only within a byte. Loop handling is also checked: a
 * NOT fed by its own output stops with one fatal report, while an even ring and a self-latching OR
 * settle without errors.
 */
#include "BehaviourFixture.h"

#include "behaviours/And.h"
#include "behaviours/LogicGate.h"
#include "behaviours/Not.h"
#include "behaviours/Or.h"
#include "behaviours/Splitter.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <syslog.h>
#include <vector>

namespace {

using coredata::test::BehaviourFixture;

using LogicGates = BehaviourFixture;

// An AND or OR block whose local inputs hold the given values when they are added.
struct GateCase {
    // Label shown by SCOPED_TRACE when a case fails.
    const char* what;
    // Chooses And over Or for the gate built in the loop.
    bool isAnd;
    // Written to Case<n>In1, Case<n>In2, … before each is bound, in this order.
    std::vector<bool> inputs;
    bool expected;
};

// Each case's inputs are first checked as bound, and then checked again after every one of them is
// inverted.
TEST_F(LogicGates, AndAndOrFollowTheirInputs)
{
    const GateCase cases[] = {
        {"AND without inputs is never evaluated", true, {}, false},
        {"AND of one true input", true, {true}, true},
        {"AND of all true", true, {true, true, true}, true},
        {"AND with one false", true, {true, false, true}, false},
        {"OR without inputs", false, {}, false},
        {"OR of all false", false, {false, false}, false},
        {"OR with one true", false, {false, true, false}, true},
    };
    // Pre-incremented, so the cases use numbers 1 to 7; the third case, for example, builds And(3)
    // on Case3In1..Case3In3 and reads XML_AND3.
    std::uint8_t number = 0;
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own block number and inputs.
        ++number;
        const std::string prefix = "Case" + std::to_string(number) + "In";
        // Held through the shared base so one AddInput loop serves both kinds.
        std::unique_ptr<MultiInputGate> gate;
        if (c.isAnd)
            gate = std::make_unique<And>(number);
        else
            gate = std::make_unique<Or>(number);
        const std::string output = (c.isAnd ? "XML_AND" : "XML_OR") + std::to_string(number);
        for (std::size_t i = 0; i < c.inputs.size(); ++i) {
            const std::string input = prefix + std::to_string(i + 1);
            // The value is in the store before AddInput, so the gate takes it in at binding time;
            // no later write is needed.
            Write<bool>(input, c.inputs[i], true);
            gate->AddInput(input, true);
        }
        // For {true, false, true} the AND reads false; both empty cases read false.
        EXPECT_EQ(Read<bool>(output, true), c.expected);

        // Then every input flips: the result follows at once.
        if (c.inputs.empty())
            continue;
        // Computed from the inverted values: for the AND input {true, false, true}, the inverted
        // values {false, true, false} give any = true and all = false.
        bool any = false;
        bool all = true;
        for (std::size_t i = 0; i < c.inputs.size(); ++i) {
            Write<bool>(prefix + std::to_string(i + 1), !c.inputs[i], true);
            any = any || !c.inputs[i];
            all = all && !c.inputs[i];
        }
        // Only the state after the last inversion is checked; intermediate results are not.
        EXPECT_EQ(Read<bool>(output, true), c.isAnd ? all : any);
    }
}

// A rejected binding leaves the gate's earlier input working and creates no stuck item for the
// rejected name.
TEST_F(LogicGates, AMissingStoreInputAddsNothing)
{
    And gate(9);
    gate.AddInput("Hub_IN1", true);
    Write<bool>("Hub_IN1", true, true);
    // The name was never declared in the store, so AddInput throws Factory::InvalidName.
    EXPECT_THROW(gate.AddInput("NoSuchItem", false), CoreData::Factory::InvalidName);
    // Shows the failed call did not declare a stuck flag for the missing name.
    EXPECT_THROW(m_Factory.Get<bool>("XML_NoSuchItemStuck"), CoreData::Factory::InvalidName);
    EXPECT_TRUE(Read<bool>("XML_AND9", true));
    // Toggling Hub_IN1 shows that its binding still drives XML_AND9.
    Write<bool>("Hub_IN1", false, true);
    Write<bool>("Hub_IN1", true, true);
    EXPECT_TRUE(Read<bool>("XML_AND9", true));
}

TEST_F(LogicGates, NotIsFalseUntilBoundThenTheNegation)
{
    Not gate(3);
    // An unbound NOT reads false, not the negation of a missing input.
    EXPECT_FALSE(Read<bool>("XML_NOT3", true));
    // "In" reads false when bound, so the output becomes true.
    gate.SetInput("In", true);
    EXPECT_TRUE(Read<bool>("XML_NOT3", true));
    Write<bool>("In", true, true);
    EXPECT_FALSE(Read<bool>("XML_NOT3", true));

    // A second input replaces the first.
    gate.SetInput("Other", true);
    // "Other" reads false, giving true; the writes to "In" that follow no longer move the output.
    EXPECT_TRUE(Read<bool>("XML_NOT3", true));
    Write<bool>("In", false, true);
    Write<bool>("In", true, true);
    EXPECT_TRUE(Read<bool>("XML_NOT3", true));
}

// A stuck flag is named XML_<item>Stuck, so the gate outputs XML_AND1 and XML_OR2 get
// XML_XML_AND1Stuck and XML_XML_OR2Stuck.
TEST_F(LogicGates, StuckPropagatesAlongAChainInOneDispatch)
{
    And a(1);
    Or b(2);
    a.AddInput("Button", true);
    b.AddInput("XML_AND1", true);
    EXPECT_FALSE(Read<bool>("XML_XML_OR2Stuck"));

    // The button's source reports it stuck: A's stuck flag, then B's, within this write.
    Write<bool>("XML_ButtonStuck", true);
    EXPECT_TRUE(Read<bool>("XML_XML_AND1Stuck"));
    EXPECT_TRUE(Read<bool>("XML_XML_OR2Stuck"));
    // A stuck input still counts with its value.
    Write<bool>("Button", true, true);
    // Button's true value passes through AND1 to OR2 while both are flagged stuck.
    EXPECT_TRUE(Read<bool>("XML_OR2", true));
}

TEST_F(LogicGates, AReboundSplitterFollowsTheNewInputAndItsCompanion)
{
    // The splitter is bound to First and then rebound to Second, and it takes both Second's value
    // and its stuck flag.
    Splitter splitter(4);
    splitter.SetInput("First", true);
    // Second's stuck flag is declared true before the rebinding, so the splitter's stuck flag is
    // already true when it binds.
    m_Factory.Declare<bool>("XML_SecondStuck", true);
    Write<bool>("Second", true, true);
    splitter.SetInput("Second", true);
    EXPECT_TRUE(Read<bool>("XML_SPLITTER4", true));
    EXPECT_TRUE(Read<bool>("XML_XML_SPLITTER4Stuck"));

    // Clearing First's stuck flag and its value leaves both splitter outputs unchanged.
    Write<bool>("XML_FirstStuck", false);
    Write<bool>("First", false, true);
    EXPECT_TRUE(Read<bool>("XML_SPLITTER4", true));
    EXPECT_TRUE(Read<bool>("XML_XML_SPLITTER4Stuck"));
    // Only the new input's stuck flag clears the splitter's.
    Write<bool>("XML_SecondStuck", false);
    EXPECT_FALSE(Read<bool>("XML_XML_SPLITTER4Stuck"));
}

// Each rejected value has the gate's own number in its low byte (256, 511, 257 against 0, 255, 1),
// so a match limited to one byte would accept it.
TEST_F(LogicGates, NumbersAboveAByteNeverMatch)
{
    And a(0);
    Or o(255);
    Not n(1);
    Splitter s(0);
    EXPECT_TRUE(a.HasNumber(0));
    EXPECT_FALSE(a.HasNumber(256));
    EXPECT_TRUE(o.HasNumber(255));
    EXPECT_FALSE(o.HasNumber(511));
    EXPECT_FALSE(n.HasNumber(257));
    EXPECT_FALSE(s.HasNumber(256));
}

TEST_F(LogicGates, AnOddLoopStopsWithOneFatalReport)
{
    Not gate(1);
    // Binding the NOT to its own output closes an odd loop, which is reported at once.
    gate.SetInput("XML_NOT1", true);
    EXPECT_TRUE(FatalReported());
    const auto errors = m_Log.Texts(LOG_ERR);
    ASSERT_EQ(errors.size(), 1u);
    // The one error message names the looping item.
    EXPECT_NE(errors[0].find("XML_NOT1"), std::string::npos);
    const auto critical = m_Log.Texts(LOG_CRIT);
    EXPECT_EQ(critical.size(), 2u); // the location and the message, once

    // Triggered again, the loop stops again without a further report.
    Write<bool>("XML_NOT1", true, true);
    // The repeated trigger adds no entries at either log level.
    EXPECT_EQ(m_Log.Texts(LOG_ERR).size(), 1u);
    EXPECT_EQ(m_Log.Texts(LOG_CRIT).size(), 2u);
}

// Two NOTs feeding each other, and an OR fed by its own output, form loops that hold a steady
// value.
TEST_F(LogicGates, AnEvenLoopSettles)
{
    Not first(1);
    Not second(2);
    Or latch(3);
    first.SetInput("XML_NOT2", true);
    second.SetInput("XML_NOT1", true);
    latch.AddInput("Set", true);
    latch.AddInput("XML_OR3", true);
    // NOT1 is bound first, to NOT2's unbound false, and becomes true; NOT2 then binds to that true
    // and reads false, which keeps NOT1 true.
    EXPECT_TRUE(Read<bool>("XML_NOT1", true));
    EXPECT_FALSE(Read<bool>("XML_NOT2", true));

    Write<bool>("Set", true, true);
    Write<bool>("Set", false, true);
    // The pulse on "Set" leaves OR3 true, because its own output keeps it true after "Set" falls.
    EXPECT_TRUE(Read<bool>("XML_OR3", true));
    // Neither loop is reported as fatal or logged as an error.
    EXPECT_FALSE(FatalReported());
    EXPECT_TRUE(m_Log.Texts(LOG_ERR).empty());
}

} // namespace
