#include "CoreData/DBus/BusConnection.h"
#include "CoreData/DBus/DBusProxy.h"
#include "CoreData/DBus/MainLoop.h"
#include "CoreData/DBus/SignalRouter.h"
#include "CoreData/DBus/Timer.h"

#include "support/DBusDaemon.h"
#include "support/LogCapture.h"
#include "support/NamedCase.h"
#include "support/RawBusClient.h"
#include "support/VirtualClock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <dbus-c++/error.h>
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <syslog.h>
#include <thread>
#include <vector>

// Item proxies against a stand-in for the data store that answers with whatever a
// test wants, in this process; the real server is used by tests/client.
namespace {

using coredata::test::DBusDaemon;
using coredata::test::LogCapture;
using coredata::test::RawBusClient;
using coredata::test::WireArg;
using CoreData::DBus::DBusProxy;
using CoreData::DBus::MainLoop;
using CoreData::DBus::SignalRouter;

const char* const Service = "com.quillanverto.CoreData";
const char* const ItemPath = "/com/quillanverto/CoreData/Datum/X";
const char* const Int32Interface = "com.quillanverto.CoreData.Int32Datum";
const char* const ControlPath = "/com/quillanverto/CoreData/Control";
const char* const ControlInterface = "com.quillanverto.CoreData.ServerControl";

void SendSignal(DBusConnection* connection, const std::string& interface, const std::vector<WireArg>& args,
                const std::string& destination = "", const std::string& path = ItemPath)
{
    DBusMessage* signal = dbus_message_new_signal(path.c_str(), interface.c_str(), "Changed");
    if (!destination.empty())
        dbus_message_set_destination(signal, destination.c_str());
    DBusMessageIter iter;
    dbus_message_iter_init_append(signal, &iter);
    for (const auto& arg : args)
        arg.AppendTo(&iter);
    dbus_connection_send(connection, signal, nullptr);
    dbus_connection_flush(connection);
    dbus_message_unref(signal);
}

// What the data store sends for a write of the int item: its "Changed" with the
// value, then "ChangedNumber" with the number of that "Changed". A test sends the
// signals of its script that the bus lets through, and leaves out those it drops.
struct Sent {
    enum class Kind { Changed, Number } kind;
    std::uint64_t value;
};

Sent Changed(int value)
{
    return {Sent::Kind::Changed, static_cast<std::uint64_t>(value)};
}

Sent Number(std::uint64_t number)
{
    return {Sent::Kind::Number, number};
}

void SendAll(DBusConnection* connection, const std::vector<Sent>& signals)
{
    for (const Sent& sent : signals) {
        if (sent.kind == Sent::Kind::Changed) {
            SendSignal(connection, Int32Interface, {WireArg::Int32(static_cast<int32_t>(sent.value))});
            continue;
        }
        DBusMessage* number = dbus_message_new_signal(ControlPath, ControlInterface, "ChangedNumber");
        dbus_uint64_t value = sent.value;
        dbus_message_append_args(number, DBUS_TYPE_UINT64, &value, DBUS_TYPE_INVALID);
        dbus_connection_send(connection, number, nullptr);
        dbus_connection_flush(connection);
        dbus_message_unref(number);
    }
}

// Owns the data store's name and answers "Read" and "Write" from its own thread.
class FakeStore {
public:
    explicit FakeStore(const std::string& address) : bus_(address)
    {
        auto reply = bus_.Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                               {WireArg::String(Service), WireArg::UInt32(0)});
        if (reply.error || reply.args != std::vector<std::string>{"1"})
            throw std::runtime_error("fake store did not get the name");
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeStore()
    {
        stop_ = true;
        thread_.join();
    }

    void SetReadReply(std::vector<WireArg> args)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        readReply_ = std::move(args);
    }
    // Answers every call with an error from now on.
    void Refuse()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        refuse_ = true;
    }
    std::vector<std::vector<std::string>> Writes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return writes_;
    }
    // "Sequence" answers this number from now on; the signals given go out at the
    // next question, before its answer.
    void SetSequence(std::uint64_t last, std::vector<Sent> beforeTheAnswer = {})
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sequence_ = last;
        beforeTheAnswer_ = std::move(beforeTheAnswer);
    }
    // Waits until the store has answered this many questions "Sequence" in all.
    bool Answered(int questions)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return answered_.wait_for(lock, std::chrono::seconds(20), [&] { return questions_ >= questions; });
    }
    void Emit(const std::string& interface, const std::vector<WireArg>& args, const std::string& path = ItemPath)
    {
        SendSignal(bus_.Connection(), interface, args, "", path);
    }
    void Send(const std::vector<Sent>& signals) { SendAll(bus_.Connection(), signals); }
    DBusConnection* Connection() { return bus_.Connection(); }
    const std::string& UniqueName() const { return bus_.UniqueName(); }
    // Runs a call on the store's own connection, on the store's thread, and waits.
    void Do(const std::function<void(RawBusClient&)>& task)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        tasks_.push_back(task);
        done_.wait(lock, [&] { return tasks_.empty(); });
    }

private:
    void Serve()
    {
        DBusConnection* connection = bus_.Connection();
        while (!stop_) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                for (auto& task : tasks_)
                    task(bus_);
                tasks_.clear();
                done_.notify_all();
            }
            dbus_connection_read_write(connection, 20);
            while (DBusMessage* message = dbus_connection_pop_message(connection)) {
                if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL)
                    Answer(connection, message);
                dbus_message_unref(message);
            }
        }
    }
    void Answer(DBusConnection* connection, DBusMessage* call)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        DBusMessage* reply = refuse_ ? dbus_message_new_error(call, "org.freedesktop.DBus.Error.UnknownObject", "no such item")
                                     : dbus_message_new_method_return(call);
        std::string member = dbus_message_get_member(call);
        if (refuse_) {
        } else if (member == "Read") {
            DBusMessageIter iter;
            dbus_message_iter_init_append(reply, &iter);
            for (const auto& arg : readReply_)
                arg.AppendTo(&iter);
        } else if (member == "Write") {
            writes_.push_back(RawBusClient::ArgumentTexts(call));
        } else if (member == "Sequence") {
            SendAll(connection, beforeTheAnswer_);
            beforeTheAnswer_.clear();
            dbus_uint64_t last = sequence_;
            dbus_message_append_args(reply, DBUS_TYPE_UINT64, &last, DBUS_TYPE_INVALID);
        }
        dbus_connection_send(connection, reply, nullptr);
        dbus_connection_flush(connection);
        dbus_message_unref(reply);
        if (member == "Sequence") {
            ++questions_;
            answered_.notify_all();
        }
    }

    RawBusClient bus_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable done_;
    std::condition_variable answered_;
    std::vector<std::function<void(RawBusClient&)>> tasks_;
    bool refuse_ = false;
    std::uint64_t sequence_ = 0;
    std::vector<Sent> beforeTheAnswer_;
    int questions_ = 0;
    std::vector<WireArg> readReply_;
    std::vector<std::vector<std::string>> writes_;
};

class ProxyTest : public ::testing::Test {
protected:
    ProxyTest() = default;
    // On a bus with these rules of policy as well (DBusDaemon).
    explicit ProxyTest(const std::string& busPolicy) : daemon(busPolicy) {}

    void SetUp() override
    {
        ::DBus::default_dispatcher = &loop;
        connection = std::make_shared<CoreData::DBus::BusConnection>(daemon.Address(), loop);
        router = std::make_shared<SignalRouter>(connection, loop);
    }
    void TearDown() override
    {
        router.reset();
        connection.reset();
        ::DBus::default_dispatcher = nullptr;
    }

    template <typename T>
    std::shared_ptr<CoreData::Datum<T>> Proxy(const std::string& path = ItemPath)
    {
        return DBusProxy<T>::Create(router, path);
    }

    // Runs the loop until a handler leaves it; a stuck test fails instead of hanging.
    // The guard runs on the loop's own clock, also where a test runs the timers of
    // the code under test on a virtual one.
    void Run()
    {
        auto guard = std::make_shared<CoreData::DBus::Timer>(20000, false);
        guard->handler = [this](CoreData::ITimer&) {
            ADD_FAILURE() << "the loop did not finish";
            loop.leave();
        };
        loop.enter();
    }

    // Lets everything sent so far by another client reach this process: the bus
    // answers a client's call only after routing what that client sent before.
    static void Settle(RawBusClient& client)
    {
        client.Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId");
    }

    DBusDaemon daemon;
    FakeStore store{daemon.Address()};
    MainLoop loop;
    std::shared_ptr<CoreData::DBus::BusConnection> connection;
    std::shared_ptr<SignalRouter> router;
};

TEST_F(ProxyTest, ReadAndWriteAreCallsOnTheItem)
{
    store.SetReadReply({WireArg::Int32(-7)});
    auto proxy = Proxy<int>();
    EXPECT_EQ(proxy->Read(), -7);
    proxy->Write(12);
    proxy->Write(12); // nothing is filtered
    EXPECT_EQ(store.Writes(), (std::vector<std::vector<std::string>>{{"12"}, {"12"}}));

    auto text = Proxy<std::string>("/com/quillanverto/CoreData/Datum/S");
    text->Write(std::string("ab\0cd", 5));
    EXPECT_EQ(store.Writes().back(), std::vector<std::string>{"\"ab\""});
}

TEST_F(ProxyTest, ReplyOfAnotherShapeIsRefused)
{
    struct Case {
        const char* name;
        std::vector<WireArg> reply;
        std::function<void()> read;
        const char* message;
    } cases[] = {
        {"int as string", {WireArg::String("7")}, [&] { Proxy<int>()->Read(); }, "type mismatch"},
        {"int missing", {}, [&] { Proxy<int>()->Read(); }, "type mismatch"},
        {"bytes as ints", {WireArg::Array("i", {WireArg::Int32(1)})}, [&] { Proxy<CoreData::ByteBlock>()->Read(); },
         "byte-array expected"},
        {"bytes as string", {WireArg::String("x")}, [&] { Proxy<CoreData::ByteBlock>()->Read(); }, "array expected"},
        {"map as int", {WireArg::Int32(1)}, [&] { Proxy<CoreData::MaterialMap>()->Read(); }, "array expected"},
        {"map with other entries", {WireArg::Array("(si)", {})}, [&] { Proxy<CoreData::MaterialMap>()->Read(); },
         "type mismatch"},
        {"stamp as int", {WireArg::Int32(1)}, [&] { Proxy<CoreData::Timestamped<int>>()->Read(); }, "type mismatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.SetReadReply(c.reply);
        try {
            c.read();
            ADD_FAILURE() << "read succeeded";
        } catch (const ::DBus::Error& error) {
            EXPECT_STREQ(error.name(), "org.freedesktop.DBus.Error.InvalidArgs");
            EXPECT_STREQ(error.message(), c.message);
        }
    }
}

TEST_F(ProxyTest, FailuresReachTheCaller)
{
    auto proxy = Proxy<int>();
    auto text = Proxy<std::string>("/com/quillanverto/CoreData/Datum/S");
    // A text that cannot travel is refused before anything is sent.
    EXPECT_THROW(text->Write("\xff\xfe"), ::DBus::ErrorInvalidArgs);
    EXPECT_TRUE(store.Writes().empty());

    store.Refuse();
    for (const auto& call : std::vector<std::function<void()>>{[&] { proxy->Read(); }, [&] { proxy->Write(1); }}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const ::DBus::Error& error) {
            EXPECT_STREQ(error.name(), "org.freedesktop.DBus.Error.UnknownObject");
        }
    }
}

TEST_F(ProxyTest, ChangedReachesTheHandlerOnlyFromTheStore)
{
    auto proxy = Proxy<int>();
    std::vector<int> received;
    proxy->changed = [&](CoreData::Datum<int>& item, const int& value) {
        EXPECT_EQ(&item, proxy.get());
        received.push_back(value);
        loop.leave();
    };
    Settle(*std::make_unique<RawBusClient>(daemon.Address())); // the subscription is in force

    RawBusClient forger(daemon.Address());
    SendSignal(forger.Connection(), Int32Interface, {WireArg::Int32(666)});                         // broadcast
    SendSignal(forger.Connection(), Int32Interface, {WireArg::Int32(667)}, connection->UniqueName()); // to us
    Settle(forger);
    store.Emit(Int32Interface, {WireArg::Int32(5)});
    Run();
    EXPECT_EQ(received, std::vector<int>{5});
}

TEST_F(ProxyTest, ChangedOfAnotherShapeIsDroppedWithAnErrorLine)
{
    auto proxy = Proxy<int>();
    std::vector<int> received;
    proxy->changed = [&](CoreData::Datum<int>&, const int& value) {
        received.push_back(value);
        loop.leave();
    };
    LogCapture log;
    store.Emit(Int32Interface, {WireArg::String("5")});
    store.Emit(Int32Interface, {});
    store.Emit("com.quillanverto.CoreData.BoolDatum", {WireArg::Bool(true)}); // not this item's interface
    store.Emit(Int32Interface, {WireArg::Int32(6), WireArg::String("ignored")});
    Run();
    EXPECT_EQ(received, std::vector<int>{6});
    std::string prefix = std::string("Dropped a \"Changed\" of ") + ItemPath + ": ";
    EXPECT_EQ(log.Texts(LOG_ERR), (std::vector<std::string>{prefix + "type mismatch", prefix + "type mismatch"}));
}

TEST_F(ProxyTest, ChangedWithoutHandlerIsDroppedQuietly)
{
    auto quiet = Proxy<int>();
    auto loud = Proxy<bool>("/com/quillanverto/CoreData/Datum/B");
    loud->changed = [&](CoreData::Datum<bool>&, const bool&) { loop.leave(); };
    LogCapture log;
    store.Emit(Int32Interface, {WireArg::Int32(1)});
    store.Emit("com.quillanverto.CoreData.BoolDatum", {WireArg::Bool(true)}, "/com/quillanverto/CoreData/Datum/B");
    Run();
    EXPECT_TRUE(log.Lines().empty());
}

// The guard writes one critical entry and the exception leaves the loop. What
// else was waiting is delivered when the loop is entered again; the handler stays.
TEST_F(ProxyTest, HandlerExceptionIsLoggedAndLeavesTheLoop)
{
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::string line;
        std::function<void()> run;
    };
    auto proxy = Proxy<int>();
    std::vector<int> received;
    std::function<void()> raise;
    proxy->changed = [&](CoreData::Datum<int>&, const int& value) {
        received.push_back(value);
        if (value > 0)
            raise();
    };
    Case cases[] = {
        {"std::runtime_error", [] { throw std::runtime_error("boom"); },
         "Unhandled exception `std::runtime_error'\n  what(): boom",
         [&] { EXPECT_THROW(loop.enter(), std::runtime_error); }},
        {"an int", [] { throw 42; }, "Unhandled exception, not derived from exception.",
         [&] { EXPECT_THROW(loop.enter(), int); }},
    };
    int value = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        raise = c.raise;
        store.Emit(Int32Interface, {WireArg::Int32(++value)});
        store.Emit(Int32Interface, {WireArg::Int32(0)}); // waits behind the failing one
        store.Do(Settle);
        c.run();
        EXPECT_EQ(log.Texts(LOG_CRIT), std::vector<std::string>{c.line});
    }
    raise = [&] { loop.leave(); };
    store.Emit(Int32Interface, {WireArg::Int32(3)});
    Run();
    EXPECT_EQ(received, (std::vector<int>{1, 0, 2, 0, 3}));
}

TEST_F(ProxyTest, FollowsTheOwnerOfTheStoreName)
{
    auto proxy = Proxy<int>();
    std::vector<int> received;
    proxy->changed = [&](CoreData::Datum<int>&, const int& value) {
        received.push_back(value);
        if (value == 2)
            loop.leave();
    };
    RawBusClient next(daemon.Address());
    auto queued = next.Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                            {WireArg::String(Service), WireArg::UInt32(0)});
    ASSERT_EQ(queued.args, std::vector<std::string>{"2"}); // in the queue
    store.Emit(Int32Interface, {WireArg::Int32(1)});
    store.Do([](RawBusClient& bus) {
        bus.Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
                 {WireArg::String(Service)});
    });
    store.Emit(Int32Interface, {WireArg::Int32(99)}); // no longer the owner
    store.Do(Settle);
    SendSignal(next.Connection(), Int32Interface, {WireArg::Int32(2)});
    Run();
    EXPECT_EQ(received, (std::vector<int>{1, 2}));
}

// --- Gaps ----------------------------------------------------------------------

// A script of the data store's signals and what the client hears of it: the values
// of the "Changed" delivered, and "gap" where it is told of a drop, in order.
struct Script {
    // Sent after the rules took effect and before the answer to the first question.
    std::vector<Sent> beforeTheFirstAnswer;
    // The first answer: the number of the last "Changed" sent by then.
    std::uint64_t first;
    // What reaches the client of what the data store sends next.
    std::vector<Sent> arrives;
    // The number of the last "Changed" sent by then: the answer to the next question.
    std::uint64_t sent;
    std::vector<std::string> heard;
};

const coredata::test::NamedCase<Script> Scripts[] = {
    {"NothingDropped", {{}, 0, {Changed(1), Number(1), Changed(2), Number(2)}, 2, {"1", "2"}}},
    // A large "Changed" dropped while its small number still fitted.
    {"ChangedDroppedItsNumberArrived", {{}, 0, {Number(1), Changed(2), Number(2)}, 2, {"gap", "2"}}},
    {"ChangedAndItsNumberDropped", {{}, 0, {Changed(2), Number(2)}, 2, {"2", "gap"}}},
    {"NumberDropped", {{}, 0, {Changed(1), Changed(2), Number(2)}, 2, {"1", "2", "gap"}}},
    // Nothing follows the dropped ones: the question finds them.
    {"DroppedWithNothingAfter", {{}, 0, {Changed(1), Number(1)}, 3, {"1", "gap"}}},
    // The rules take effect one after the other: before the first answer a number
    // may come without its "Changed", and a "Changed" without its number. The watch
    // starts at that answer.
    {"StartsAtTheFirstAnswer", {{Number(4), Changed(5)}, 5, {Changed(6), Number(6)}, 6, {"5", "6"}}},
};

class GapWatchTest : public ProxyTest {
protected:
    GapWatchTest() = default;
    explicit GapWatchTest(const std::string& busPolicy) : ProxyTest(busPolicy) {}

    void SetUp() override
    {
        ProxyTest::SetUp();
        proxy = Proxy<int>();
        proxy->changed = [this](CoreData::Datum<int>&, const int& value) {
            heard.push_back(std::to_string(value));
            if (value == 0)
                loop.leave();
        };
    }

    void Watch()
    {
        router->WatchForGaps([this] { heard.push_back("gap"); });
        dbus_connection_flush(connection->Raw());
    }
    // Watches for the end of the data store that owns the name: notes how, and
    // leaves the loop by throwing.
    void WatchForEnd()
    {
        router->WatchForEnd([this](const std::string& how) {
            heard.push_back("ended: " + how);
            throw std::runtime_error("the data store ended");
        });
    }
    // Another client, queued for the data store's name, takes it as the store lets it go.
    std::unique_ptr<RawBusClient> TakeOver()
    {
        auto next = std::make_unique<RawBusClient>(daemon.Address());
        auto queued = next->Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                                 {WireArg::String(Service), WireArg::UInt32(0)});
        EXPECT_EQ(queued.args, std::vector<std::string>{"2"}); // in the queue
        store.Do([](RawBusClient& bus) {
            bus.Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
                     {WireArg::String(Service)});
        });
        return next;
    }
    // The question of the next second, answered by the store.
    void Ask(int questions)
    {
        clock.Advance(1000);
        dbus_connection_flush(connection->Raw());
        ASSERT_TRUE(store.Answered(questions));
    }
    // A last write, whole ("Changed" 0 and its number), and the loop runs until its
    // "Changed" is delivered: by then everything sent before it is.
    void End(DBusConnection* from, std::uint64_t number)
    {
        SendAll(from, {Changed(0), Number(number)});
        Run();
    }

    coredata::test::VirtualClock clock;
    std::shared_ptr<CoreData::Datum<int>> proxy;
    std::vector<std::string> heard;
};

class GapWatchScript : public GapWatchTest, public ::testing::WithParamInterface<coredata::test::NamedCase<Script>> {};

TEST_P(GapWatchScript, EveryDropIsReportedAndNothingElse)
{
    const Script& script = GetParam().value;
    store.SetSequence(script.first, script.beforeTheFirstAnswer);
    Watch();
    ASSERT_TRUE(store.Answered(1));
    store.SetSequence(script.sent);
    store.Send(script.arrives);
    ASSERT_NO_FATAL_FAILURE(Ask(2));
    End(store.Connection(), script.sent + 1);
    std::vector<std::string> expected = script.heard;
    expected.push_back("0");
    EXPECT_EQ(heard, expected);
}

INSTANTIATE_TEST_SUITE_P(Scripts, GapWatchScript, ::testing::ValuesIn(Scripts), coredata::test::CaseName());

// A data store started again numbers from 1 again: the watch follows it from its
// first number, and finds its drops.
TEST_F(GapWatchTest, ANewDataStoreIsFollowedFromItsFirstNumber)
{
    store.SetSequence(7);
    Watch();
    ASSERT_TRUE(store.Answered(1));
    RawBusClient next(daemon.Address());
    auto queued = next.Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                            {WireArg::String(Service), WireArg::UInt32(0)});
    ASSERT_EQ(queued.args, std::vector<std::string>{"2"}); // in the queue
    store.Do([](RawBusClient& bus) {
        bus.Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
                 {WireArg::String(Service)});
    });
    SendAll(next.Connection(), {Changed(1), Number(1), Changed(3), Number(3)});
    End(next.Connection(), 4);
    EXPECT_EQ(heard, (std::vector<std::string>{"1", "3", "gap", "0"}));
}

// A check of the changes up to now asks the data store at once; it is done at the
// answer, once a drop the answer shows has been reported.
class GapWatchCheck : public GapWatchTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GapWatchCheck, IsDoneAtTheAnswerAfterTheGapItShows)
{
    const bool dropped = GetParam();
    store.SetSequence(0);
    Watch();
    ASSERT_TRUE(store.Answered(1));
    store.SetSequence(2);
    store.Send(dropped ? std::vector<Sent>{Changed(1), Number(1)}
                       : std::vector<Sent>{Changed(1), Number(1), Changed(2), Number(2)});
    router->CheckWhole([this] { heard.push_back("checked"); });
    dbus_connection_flush(connection->Raw());
    ASSERT_TRUE(store.Answered(2)) << "not asked at once";
    End(store.Connection(), 3);
    EXPECT_EQ(heard, dropped ? (std::vector<std::string>{"1", "gap", "checked", "0"})
                             : (std::vector<std::string>{"1", "2", "checked", "0"}));
}

INSTANTIATE_TEST_SUITE_P(GapWatch, GapWatchCheck, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Dropped" : "Whole"; });

TEST_F(ProxyTest, CheckWithoutAGapWatchIsDoneAtOnce)
{
    bool done = false;
    router->CheckWhole([&] { done = true; });
    EXPECT_TRUE(done);
}

// The data store ends and another takes its name: the watch tells how, once, and
// what it throws leaves the loop before anything of the next one is delivered.
TEST_F(GapWatchTest, TheEndOfTheDataStoreIsToldBeforeAnythingOfTheNext)
{
    Watch();
    ASSERT_TRUE(store.Answered(1));
    WatchForEnd();
    auto next = TakeOver();
    SendAll(next->Connection(), {Changed(5), Number(1)});
    EXPECT_THROW(Run(), std::runtime_error);
    EXPECT_EQ(heard, (std::vector<std::string>{"ended: its name is owned by " + next->UniqueName() + " now"}));
}

// The bus drops the news of a new owner as it drops signals (here by a rule of its
// policy): the question of the gap watch, which goes to the name, finds that nobody
// owns it, or that another does.
class StoreEndUntoldTest : public GapWatchTest, public ::testing::WithParamInterface<bool> {
protected:
    StoreEndUntoldTest()
        : GapWatchTest("    <deny receive_interface=\"org.freedesktop.DBus\" receive_member=\"NameOwnerChanged\"/>\n")
    {
    }
};

TEST_P(StoreEndUntoldTest, TheQuestionFindsIt)
{
    const bool another = GetParam();
    Watch();
    ASSERT_TRUE(store.Answered(1));
    WatchForEnd();
    store.Do([](RawBusClient& bus) {
        bus.Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
                 {WireArg::String(Service)});
    });
    std::unique_ptr<FakeStore> next = another ? std::make_unique<FakeStore>(daemon.Address()) : nullptr;
    clock.Advance(1000);
    dbus_connection_flush(connection->Raw());
    EXPECT_THROW(Run(), std::runtime_error);
    EXPECT_EQ(heard, (std::vector<std::string>{another ? "ended: its name is owned by " + next->UniqueName() + " now"
                                                       : std::string("ended: nobody owns its name now")}));
}

INSTANTIATE_TEST_SUITE_P(GapWatch, StoreEndUntoldTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AnotherOwnsTheName" : "NobodyOwnsIt"; });

} // namespace
