/*
 * Tests the spreader output chain, which copies a duty value from one output item to a chain-input
 * item chosen by its input and output type numbers. Copying happens only on writes made after
 * construction. A type without a mapping is logged and the chain stays inert.
 */
#include "BehaviourFixture.h"

#include "behaviours/SpreaderOutputChain.h"

#include <gtest/gtest.h>
#include <syslog.h>
#include <vector>

namespace {

using coredata::test::BehaviourFixture;
using coredata::test::NotificationCounter;

using SpreaderOutputChains = BehaviourFixture;

TEST_F(SpreaderOutputChains, PrewetDutyReachesTheAugerChainInputOnlyWhenWritten)
{
    Write<int>("PrewetOutputDC", 25, true);
    NotificationCounter<int> chainIn(Item<int>("AugerForwardChainIn", true));
    // The existing 25 is not copied when the chain is built.
    SpreaderOutputChain chain(12, 2);
    EXPECT_EQ(chain.GetInputType(), 12);
    EXPECT_EQ(chain.GetOutputType(), 2);
    EXPECT_TRUE(chainIn.values.empty());
    EXPECT_EQ(Read<int>("AugerForwardChainIn", true), 0);

    Write<int>("PrewetOutputDC", 40, true);
    // The repeated 40 is not passed on a second time.
    Write<int>("PrewetOutputDC", 40, true);
    EXPECT_EQ(chainIn.values, std::vector<int>{40});
}

TEST_F(SpreaderOutputChains, OneDutyFeedsTwoKinds)
{
    SpreaderOutputChain toAuger(19, 2);
    // Both chains read the same duty item, so a single write feeds both targets.
    SpreaderOutputChain toPrewet(19, 21);
    Write<int>("TP_AugerOutputDC", 60, true);
    EXPECT_EQ(Read<int>("AugerForwardChainIn", true), 60);
    EXPECT_EQ(Read<int>("TP_PrewetChainIn", true), 60);
}

TEST_F(SpreaderOutputChains, ATypeWithoutChainStemIsLoggedAndInert)
{
    NotificationCounter<int> chainIn(Item<int>("AugerForwardChainIn", true));
    SpreaderOutputChain fromJoystick(10, 2);
    // The unknown input type is logged by its number, and later writes to the duty item reach
    // nothing.
    EXPECT_EQ(m_Log.Texts(LOG_ERR), std::vector<std::string>{"SpreaderOutputChain - Invalid input type: 10"});
    Write<int>("JoystickOutputDC", 40, true);
    EXPECT_TRUE(chainIn.values.empty());

    m_Log.Clear();
    SpreaderOutputChain toSwitch(12, 17);
    // An unknown output type is logged the same way.
    EXPECT_EQ(m_Log.Texts(LOG_ERR), std::vector<std::string>{"SpreaderOutputChain - Invalid output type: 17"});
    Write<int>("PrewetOutputDC", 40, true);
    EXPECT_EQ(Read<int>("SwitchChainIn", true), 0);
}

} // namespace
