/*
 * Tests ShutdownObserver against bool items in a local data store without a bus, a virtual clock
 * that drives its timers, captured log lines, and a COREDATA_HALT_COMMAND that appends "halt" to a
 * temporary file. Each test writes trigger items such as ShutdownImmediately,
 * SerialManagerInShutdown, HoarvendShutdown, SystemRestartPending or SerialTransferHeartbeat. It
 * then checks phase items, error-log texts, enabled timers and the number of halt lines.
 * FakeMapping nodes are registered with AddMapping, and their flags decide how long phase 0 waits.
 * A test that needs a fresh store for each case builds its own factory, clock and log before its
 * own observer, inside the loop.
 */
#include "app/ShutdownObserver.h"

#include "CoreData/LocalFactory.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/VirtualClock.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <syslog.h>
#include <vector>

namespace {

using coredata::test::LocalTestFactory;

// Exact error-level texts, one per time-out. The tests compare Errors() with ordered lists of
// them, and kHalting appears in those lists too, so the halt notice is logged at the same level.
constexpr const char* kPhase0Timeout = "ShutdownObserver: ShutdownPhase0 (CAN Devices) Timeout occured!";
constexpr const char* kDataTransferTimeout = "ShutdownObserver: Data transfer (VarnokeQTS) Timeout occured!";
constexpr const char* kPhase1Timeout = "ShutdownObserver: ShutdownPhase1 (VarnokeQTS) Timeout occured!";
constexpr const char* kPhase2Timeout = "ShutdownObserver: ShutdownPhase2 (Cell modem off) Timeout occured!";
constexpr const char* kPhase3Timeout = "ShutdownObserver: ShutdownPhase3 (hoarvend) Timeout occured!";
constexpr const char* kHalting = "Switching to runlevel 0 (Shutdown/Halt)";

// A joystick module's node as the shutdown sees it.
class FakeMapping : public IShutdownMapping {
public:
    // calls may be null; when it is set, each StartShutdown appends this node's name, so a test
    // sees the order in which the observer reached its nodes.
    FakeMapping(std::string name, bool communicating, bool complete, std::vector<std::string>* calls)
        : name(std::move(name)), communicating(communicating), complete(complete), calls(calls)
    {
    }
    // Only counts and records the call; the phase-0 test expects exactly one call per node after
    // one request.
    void StartShutdown() override
    {
        ++shutdowns;
        if (calls)
            calls->push_back(name);
    }
    // Plain fields, read on every call, so a test can set complete mid-run and the observer sees
    // the change at its next poll.
    bool IsCommunicating() override { return communicating; }
    bool IsConfigurationComplete() override { return complete; }

    std::string name;
    bool communicating;
    bool complete;
    std::vector<std::string>* calls;
    int shutdowns = 0;
};

// Items in a data store without a bus, time on a virtual clock, and a halt command
// that only records that it ran.
class ShutdownObserverTest : public ::testing::Test {
protected:
    // Set before Build so the observer exists only while the command is in place; each halt adds
    // one line, which Halts counts.
    void SetUp() override
    {
        setenv("COREDATA_HALT_COMMAND", ("echo halt >> '" + haltLog + "'").c_str(), 1);
    }
    void TearDown() override
    {
        // The observer is destroyed while the halt command is still set and the clock, log and
        // factory still exist.
        observer.reset();
        unsetenv("COREDATA_HALT_COMMAND");
    }

    // Kept out of SetUp because the per-case tests make their own ShutdownObserver after their own
    // factory and clock.
    void Build() { observer = std::make_unique<ShutdownObserver>(); }

    bool Read(const std::string& name) { return factory.Get<bool>(name)->Read(); }
    void Write(const std::string& name, bool value) { factory.Get<bool>(name)->Write(value); }

    // A missing file fails to open, getline then fails at once, and the count is 0; this is the
    // state before any halt.
    int Halts()
    {
        std::ifstream file(haltLog);
        int count = 0;
        for (std::string line; std::getline(file, line);)
            ++count;
        return count;
    }

    std::vector<std::string> Errors() { return log.Texts(LOG_ERR); }

    LocalTestFactory factory; // one notification per write, as for a write from another process
    coredata::test::VirtualClock clock;
    coredata::test::LogCapture log;
    coredata::test::TempDir dir;
    std::string haltLog = dir.File("halts");
    std::unique_ptr<ShutdownObserver> observer;
};

// 120 s is well past the 55 s that a fully timed-out shutdown takes, so any phase that had started
// would show here.
TEST_F(ShutdownObserverTest, ShutdownImmediatelyFalseDoesNothing)
{
    Build();
    Write("ShutdownImmediately", false);
    clock.Advance(120000);
    for (const char* item : {"Shutdown0Active", "Shutdown1Active", "Shutdown2Active", "Shutdown3Active",
                             "ActivateShutdownWatchdogTime"})
        EXPECT_FALSE(Read(item)) << item;
    EXPECT_EQ(clock.EnabledTimers(), 0);
    EXPECT_EQ(Halts(), 0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ShutdownObserverTest, WithoutJoysticksPhasesZeroAndOneStartInOneCallback)
{
    Build();
    // Declared false and set true, so phase 1 has a hub power request to withdraw; the recorded
    // KeepHubOn=0 shows it did.
    auto keepHubOn = CoreData::LocalFactory::GetDatum<bool>("KeepHubOn", false);
    keepHubOn->Write(true); // as the hub's mapping does

    std::vector<std::string> events;
    std::vector<std::shared_ptr<CoreData::Datum<bool>>> watched;
    // Shutdown2Active is watched so that its absence from the expected list proves phase 1 did not
    // also end inside the same write.
    for (const char* name : {"Shutdown0Active", "ActivateShutdownWatchdogTime", "Shutdown1Active", "Shutdown2Active"}) {
        watched.push_back(factory.Get<bool>(name));
        watched.back()->changed = [&events, name](CoreData::Datum<bool>&, const bool& value) {
            events.push_back(std::string(name) + (value ? "=1" : "=0"));
        };
    }
    keepHubOn->changed = [&events](CoreData::Datum<bool>&, const bool& value) {
        events.push_back(std::string("KeepHubOn") + (value ? "=1" : "=0"));
    };

    Write("ShutdownImmediately", true);

    // All four changes happen during the single write, with no clock advance: without mappings,
    // phase 0 has nothing to wait for.
    EXPECT_EQ(events, (std::vector<std::string>{"Shutdown0Active=1", "ActivateShutdownWatchdogTime=1",
                                                "Shutdown1Active=1", "KeepHubOn=0"}));
    EXPECT_FALSE(keepHubOn->Read());
    EXPECT_TRUE(Errors().empty()) << "no phase-0 time-out";
}

TEST_F(ShutdownObserverTest, PhaseZeroWaitsOnlyForCommunicatingNodesWithPendingConfiguration)
{
    struct Node {
        bool communicating;
        bool complete;
        // Time at which the test flips the node's complete flag during the polling loop.
        int completesAtMs; // -1: never
    };
    struct Case {
        const char* name;
        std::vector<Node> nodes;
        int phase1AtMs; // when "Shutdown1Active" turns true
        bool timeout;
    };
    // A silent node is ignored even with transfers pending. In the third case the node completes
    // at 1200 ms, but phase 1 begins only at 1500 ms, which is the observer's next poll. A node
    // that never completes holds phase 0 until its 5 s time-out.
    const Case cases[] = {
        {"all configured", {{true, true, -1}, {true, true, -1}}, 0, false},
        {"silent node with transfers pending", {{false, false, -1}, {true, true, -1}}, 0, false},
        {"pending node completes at 1.2 s, next poll at 1.5 s", {{true, true, -1}, {true, false, 1200}}, 1500, false},
        {"pending node never completes", {{true, false, -1}}, 5000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalTestFactory caseFactory;
        coredata::test::VirtualClock caseClock;
        coredata::test::LogCapture caseLog;
        ShutdownObserver caseObserver;
        std::vector<std::shared_ptr<FakeMapping>> nodes;
        for (const Node& node : c.nodes) {
            nodes.push_back(std::make_shared<FakeMapping>("node", node.communicating, node.complete, nullptr));
            caseObserver.AddMapping(nodes.back());
        }
        auto phase1 = caseFactory.Get<bool>("Shutdown1Active");

        caseFactory.Get<bool>("ShutdownImmediately")->Write(true);
        for (const auto& node : nodes)
            EXPECT_EQ(node->shutdowns, 1);

        // 0 when phase 1 began within the write. Otherwise the loop steps 100 ms at a time and
        // updates the flags before each read, and reached stays -1 if phase 1 has not begun by 10
        // s.
        std::int64_t reached = phase1->Read() ? 0 : -1;
        while (reached < 0 && caseClock.NowMilliseconds() < 10000) {
            caseClock.Advance(100);
            for (std::size_t i = 0; i < c.nodes.size(); ++i)
                if (c.nodes[i].completesAtMs >= 0 && caseClock.NowMilliseconds() >= c.nodes[i].completesAtMs)
                    nodes[i]->complete = true;
            if (phase1->Read())
                reached = caseClock.NowMilliseconds();
        }
        EXPECT_EQ(reached, c.phase1AtMs);
        EXPECT_EQ(caseLog.Contains(kPhase0Timeout), c.timeout);
    }
}

TEST_F(ShutdownObserverTest, TelematicsHeartbeatsKeepPhaseOneUntilItsTimeout)
{
    Build();
    auto heartbeat = factory.Get<bool>("SerialTransferHeartbeat");
    Write("ShutdownImmediately", true);
    ASSERT_TRUE(Read("Shutdown1Active"));

    // Five checks, 10 s apart, each find a heartbeat and clear it, for 50 s in total. The sixth
    // period ends at 60 s with the phase-1 time-out, not the missed-transfer text.
    for (int check = 1; check <= 5; ++check) {
        heartbeat->Write(true);
        clock.Advance(10000);
        EXPECT_FALSE(heartbeat->Read()) << "each check clears it, check " << check;
        EXPECT_FALSE(Read("Shutdown2Active")) << "check " << check;
    }
    heartbeat->Write(true);
    clock.Advance(9999);
    EXPECT_FALSE(Read("Shutdown2Active"));
    clock.Advance(1);
    EXPECT_TRUE(Read("Shutdown2Active"));
    EXPECT_EQ(Errors(), std::vector<std::string>{kPhase1Timeout});
}

TEST_F(ShutdownObserverTest, MissedHeartbeatEndsPhaseOneAtTheFirstCheck)
{
    Build();
    Write("ShutdownImmediately", true);
    // The first transfer check falls at 10 s; with no heartbeat written it ends phase 1 at once
    // and logs the data-transfer text.
    clock.Advance(9999);
    EXPECT_FALSE(Read("Shutdown2Active"));
    clock.Advance(1);
    EXPECT_TRUE(Read("Shutdown2Active"));
    EXPECT_EQ(Errors(), std::vector<std::string>{kDataTransferTimeout});
}

// With nobody answering, every phase runs into its time-out, each logged with its
// own text, and the board is halted 55 s after the request.
TEST_F(ShutdownObserverTest, UnansweredShutdownRunsEveryTimeoutInOrder)
{
    Build();
    observer->AddMapping(std::make_shared<FakeMapping>("stuck", true, false, nullptr));
    Write("ShutdownImmediately", true);

    struct Step {
        std::int64_t atMs;
        const char* phaseItem;
        std::vector<std::string> errors;
    };
    // The stuck node holds phase 0 until 5 s. The missed transfer check ends phase 1 at 5 + 10 =
    // 15 s. The 30 s phase-2 time-out ends phase 2 at 45 s, and the 10 s phase-3 time-out halts at
    // 55 s.
    const Step steps[] = {
        {5000, "Shutdown1Active", {kPhase0Timeout}},
        {15000, "Shutdown2Active", {kPhase0Timeout, kDataTransferTimeout}},
        {45000, "Shutdown3Active", {kPhase0Timeout, kDataTransferTimeout, kPhase2Timeout}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.phaseItem);
        // Stops 1 ms before each deadline so that the item is seen false, then true exactly at the
        // deadline.
        clock.Advance(step.atMs - 1 - clock.NowMilliseconds());
        EXPECT_FALSE(Read(step.phaseItem));
        clock.Advance(1);
        EXPECT_TRUE(Read(step.phaseItem));
        EXPECT_EQ(Errors(), step.errors);
    }
    // Written when phase 3 was announced at 45 s, before the halt.
    EXPECT_TRUE(Read("ProperTrellidonShutdown"));
    clock.Advance(9999);
    EXPECT_EQ(Halts(), 0);
    clock.Advance(1);
    EXPECT_EQ(Halts(), 1);
    EXPECT_EQ(Errors(), (std::vector<std::string>{kPhase0Timeout, kDataTransferTimeout, kPhase2Timeout,
                                                  kPhase3Timeout, kHalting}));
}

TEST_F(ShutdownObserverTest, AnyWriteOfSerialManagerInShutdownStartsPhaseThree)
{
    for (bool value : {true, false}) {
        SCOPED_TRACE(value);
        LocalTestFactory caseFactory;
        coredata::test::VirtualClock caseClock;
        // The halt file is shared across cases, so it is removed for each case; otherwise the
        // second case would count two halts.
        std::remove(haltLog.c_str());
        ShutdownObserver caseObserver;
        EXPECT_FALSE(caseFactory.Get<bool>("ProperTrellidonShutdown")->Read());

        // Phase 3 is entered directly, without phase 0, whichever value is written; the halt then
        // follows on the 10 s phase-3 time-out.
        caseFactory.Get<bool>("SerialManagerInShutdown")->Write(value);

        EXPECT_TRUE(caseFactory.Get<bool>("Shutdown3Active")->Read());
        EXPECT_TRUE(caseFactory.Get<bool>("ProperTrellidonShutdown")->Read());
        EXPECT_TRUE(caseFactory.Get<bool>("ProperGuiShutdown")->Read());
        EXPECT_FALSE(caseFactory.Get<bool>("Shutdown0Active")->Read());
        caseClock.Advance(9999);
        EXPECT_EQ(Halts(), 0);
        caseClock.Advance(1);
        EXPECT_EQ(Halts(), 1);
    }
}

// The persistence daemon reports the store safe once it holds every value the data
// store took before the last phase was announced: the proper end of the run, and
// the display's, are written before it, so that the halt does not lose them.
TEST_F(ShutdownObserverTest, ProperEndsAreWrittenBeforeTheLastPhaseIsAnnounced)
{
    Build();
    // Get throws InvalidName for an undeclared name, as the previous-run test shows, so the
    // display's item is declared before it is watched.
    factory.Declare<bool>("ProperGuiShutdown", false);
    std::vector<std::string> events;
    std::vector<std::shared_ptr<CoreData::Datum<bool>>> watched;
    for (const char* name : {"ProperTrellidonShutdown", "ProperGuiShutdown", "Shutdown3Active"}) {
        watched.push_back(factory.Get<bool>(name));
        watched.back()->changed = [&events, name](CoreData::Datum<bool>&, const bool& value) {
            events.push_back(std::string(name) + (value ? "=1" : "=0"));
        };
    }
    Write("SerialManagerInShutdown", true);
    EXPECT_EQ(events,
              (std::vector<std::string>{"ProperTrellidonShutdown=1", "ProperGuiShutdown=1", "Shutdown3Active=1"}));
}

TEST_F(ShutdownObserverTest, HoarvendShutdownTrueHaltsAtOnce)
{
    Build();
    Write("SerialManagerInShutdown", true);
    clock.Advance(3000);
    // A false report leaves the board running; only true halts. That happens at 3 s, before the
    // phase-3 time-out, so the only error logged is the halt notice.
    Write("HoarvendShutdown", false);
    EXPECT_EQ(Halts(), 0);
    Write("HoarvendShutdown", true);
    EXPECT_EQ(Halts(), 1);
    EXPECT_EQ(Errors(), std::vector<std::string>{kHalting});
}

TEST_F(ShutdownObserverTest, SystemRestartPendingShutsTheNodesDownWithoutAPhase)
{
    Build();
    std::vector<std::string> calls;
    for (const char* name : {"first", "second", "third"})
        observer->AddMapping(std::make_shared<FakeMapping>(name, true, false, &calls));

    // Each write, true or false, calls every node once in registration order, so two writes give
    // six calls. No phase item or timer follows.
    Write("SystemRestartPending", false);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "third"}));
    Write("SystemRestartPending", true);
    EXPECT_EQ(calls.size(), 6u);

    clock.Advance(120000);
    EXPECT_FALSE(Read("Shutdown0Active"));
    EXPECT_FALSE(Read("Shutdown3Active"));
    EXPECT_EQ(clock.EnabledTimers(), 0);
    EXPECT_EQ(Halts(), 0);
}

TEST_F(ShutdownObserverTest, PreviousRunThatDidNotReachTheLastPhaseIsReported)
{
    struct Case {
        const char* name;
        int previous; // -1: item not there yet
        bool reported;
    };
    const Case cases[] = {{"first start", -1, false}, {"proper", 1, false}, {"improper", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalTestFactory caseFactory;
        coredata::test::LogCapture caseLog;
        // Stands for the value loaded from the last run. The observer resets it to false for this
        // run, and only a stored false gives the warning and declares ImproperTrellidonShutdown.
        if (c.previous >= 0)
            caseFactory.Declare<bool>("ProperTrellidonShutdown", c.previous == 1);

        ShutdownObserver caseObserver;

        EXPECT_FALSE(caseFactory.Get<bool>("ProperTrellidonShutdown")->Read());
        EXPECT_EQ(caseLog.Texts(LOG_WARNING).size(), c.reported ? 1u : 0u);
        EXPECT_EQ(caseLog.Contains("Trellidon was not shut down properly!"), c.reported);
        if (c.reported)
            EXPECT_TRUE(caseFactory.Get<bool>("ImproperTrellidonShutdown")->Read());
        else
            EXPECT_THROW(caseFactory.Get<bool>("ImproperTrellidonShutdown"), CoreData::Factory::InvalidName);
    }
}

TEST_F(ShutdownObserverTest, SecondRequestRestartsPhaseZero)
{
    Build();
    Write("ShutdownImmediately", true);
    // The first request is at 0, and phase 2 begins at 10 s with its time-out due at 40 s.
    clock.Advance(10000); // missed check: phase 2
    ASSERT_TRUE(Read("Shutdown2Active"));
    const std::size_t zeroWrites = factory.WriteCount("Shutdown0Active");

    // A repeated request while phase 2 runs announces phase 0 again, a new write even though the
    // item is already true.
    Write("ShutdownImmediately", true);
    EXPECT_EQ(factory.WriteCount("Shutdown0Active"), zeroWrites + 1);
    // Phase 1 runs again: its first check comes 10 s later, the phase-2 time-out is gone.
    clock.Advance(30000);
    // The new phase 1 checks at 20 s and logs the second data-transfer text. Its phase 2 would
    // time out only at 50 s, and the dropped 40 s time-out never fires.
    EXPECT_EQ(Errors(), (std::vector<std::string>{kDataTransferTimeout, kDataTransferTimeout}));
}

} // namespace

// The power-down calls its hook before it announces phase 0 or 3 (the store flushes on
// either), on each entry: what the hook writes reaches the store before the flush.
TEST_F(ShutdownObserverTest, TheHookRunsBeforeEachEntryIsAnnounced)
{
    struct Entry {
        const char* name;
        const char* item;
        bool value;
        const char* announced;
    };
    // Writing false to SerialManagerInShutdown still enters phase 3, since any write of it does.
    const Entry entries[] = {{"ShutdownImmediately", "ShutdownImmediately", true, "Shutdown0Active"},
                             {"SerialManagerInShutdown", "SerialManagerInShutdown", false, "Shutdown3Active"}};
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.name);
        LocalTestFactory caseFactory;
        coredata::test::VirtualClock caseClock;
        ShutdownObserver caseObserver;
        auto announced = caseFactory.Get<bool>(entry.announced);
        std::vector<bool> announcedAtCall;
        // Records whether the announced item was already true when the hook ran; a true entry
        // would mean the store could flush before the hook's writes.
        caseObserver.beforePowerDown = [&] { announcedAtCall.push_back(announced->Read()); };

        caseFactory.Get<bool>(entry.item)->Write(entry.value);
        EXPECT_EQ(announcedAtCall, std::vector<bool>{false});
        EXPECT_TRUE(announced->Read());
        // The same write again is a new entry, and it calls the hook again.
        caseFactory.Get<bool>(entry.item)->Write(entry.value);
        EXPECT_EQ(announcedAtCall.size(), 2u) << "again on the next entry";
    }
}
