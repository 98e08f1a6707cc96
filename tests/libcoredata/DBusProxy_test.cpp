#include "CoreData/DBus/BusConnection.h"
#include "CoreData/DBus/DBusProxy.h"
#include "CoreData/DBus/MainLoop.h"
#include "CoreData/DBus/SignalRouter.h"
#include "CoreData/TimerFactory.h"

#include "support/DBusDaemon.h"
#include "support/LogCapture.h"
#include "support/RawBusClient.h"

#include <atomic>
#include <condition_variable>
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
    void Emit(const std::string& interface, const std::vector<WireArg>& args, const std::string& path = ItemPath)
    {
        SendSignal(bus_.Connection(), interface, args, "", path);
    }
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
        }
        dbus_connection_send(connection, reply, nullptr);
        dbus_connection_flush(connection);
        dbus_message_unref(reply);
    }

    RawBusClient bus_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable done_;
    std::vector<std::function<void(RawBusClient&)>> tasks_;
    bool refuse_ = false;
    std::vector<WireArg> readReply_;
    std::vector<std::vector<std::string>> writes_;
};

class ProxyTest : public ::testing::Test {
protected:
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
    void Run()
    {
        auto guard = CoreData::TimerFactory::Make(20000, false);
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

} // namespace
