#include "CoreData/DBus/Factory.h"

#include "CoreData/DBus/BusConnection.h"
#include "CoreData/DBus/DBusProxy.h"
#include "CoreData/DBus/MainLoop.h"
#include "CoreData/DBus/MessageSize.h"
#include "CoreData/DBus/SignalRouter.h"
#include "CoreData/LocalFactory.h"
#include "kit/Log.h"
#include "kit/Settings.h"

#include <algorithm>
#include <dbus-c++/error.h>
#include <map>
#include <stdexcept>

namespace CoreData::DBus {

namespace {

const char* const NotBound = " does not exist or is not of the requested type";

// The calls a batch keeps under way at once. The bus limits the replies a
// connection may await (128 by default); this stays well below, and more
// would not make the data store answer faster.
const std::size_t BatchWindow = 64;

std::string MirrorKey(const std::string& name)
{
    return "LocalFactory::" + name;
}

// A linked item: its proxy on the bus and the mirror its handles share.
template <typename T>
struct Linked {
    std::shared_ptr<DBusProxy<T>> proxy;
    std::shared_ptr<LocalDatum<T>> mirror;
};

// One table per value type, from item name to its link. Never destroyed: the
// proxies and their mirrors hold each other until the process ends.
template <typename T>
std::map<std::string, Linked<T>>& RemoteProxies()
{
    static auto* table = new std::map<std::string, Linked<T>>;
    return *table;
}

} // namespace

bool IsItemName(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

Factory<FactoryCache>::Factory() : serviceName(StoreServiceName), rootPath("/" + serviceName)
{
    std::replace(rootPath.begin(), rootPath.end(), '.', '/');
    MainLoop* loop = MainLoop::Default();
    if (!loop)
        throw std::runtime_error("CoreData::DBus::Factory needs a CoreData::DBus::MainLoop as the default dispatcher.");
    const std::string address = kit::Settings::BusAddress();
    try {
        connection = std::make_shared<BusConnection>(address, *loop);
    } catch (const ::DBus::Error& error) {
        // The error keeps its fixed text; why the bus could not be reached is the bus
        // library's own word, which the log keeps.
        kit::Log::Error("Cannot connect to the DBus bus at %s: %s (%s)", address.c_str(), error.message(), error.name());
        throw ConnectionError("Connecting to to DBus bus");
    }
    router = std::make_shared<SignalRouter>(connection, *loop);
}

Factory<FactoryCache>::~Factory() = default;

template <typename T>
void Factory<FactoryCache>::DeclareItem(const std::string& name, const T& initial)
{
    if (!IsItemName(name))
        throw ::DBus::ErrorInvalidArgs("invalid item name"); // the library keeps only static texts
    MessagePtr call = NewDeclareCall(name, initial);
    Send(call.get(), nullptr, nullptr);
}

template <typename T>
std::shared_ptr<Datum<T>> Factory<FactoryCache>::GetItem(const std::string& name)
{
    if (!IsItemName(name))
        throw InvalidName(name + NotBound);
    if (!RemoteProxies<T>().count(name))
        Link<T>(name);
    return LocalFactory::GetDatum<T>(MirrorKey(name), false);
}

// The proxy's table entry and the links go as soon as its read fails, so a get
// that failed leaves nothing behind and the next get tries again. The value read
// is the one the item held all along, so it reaches the handles without a
// notification, also when it arrives only at the end of a batch.
template <typename T>
void Factory<FactoryCache>::Link(const std::string& name)
{
    auto proxy = std::static_pointer_cast<DBusProxy<T>>(DBusProxy<T>::Create(router, rootPath + "/Datum/" + name));
    std::shared_ptr<LocalDatum<T>> mirror = LocalFactory::GetDatum<T>(MirrorKey(name), true);
    RemoteProxies<T>()[name] = {proxy, mirror};
    mirror->changed = [proxy](Datum<T>&, const T& value) { proxy->Write(value); };
    proxy->changed = [mirror](Datum<T>&, const T& value) { mirror->Update(value); };
    MessagePtr read = proxy->ReadCall();
    Send(
        read.get(), [proxy, mirror](DBusMessage* reply) { mirror->Assign(proxy->ReadReply(reply)); },
        [name, proxy, mirror] {
            RemoteProxies<T>().erase(name);
            mirror->changed = nullptr;
            proxy->changed = nullptr;
            try {
                throw;
            } catch (const ::DBus::Error&) {
                throw InvalidName(name + NotBound);
            }
        });
}

void Factory<FactoryCache>::Send(DBusMessage* call, std::function<void(DBusMessage*)> done, std::function<void()> failed)
{
    if (!batching) {
        try {
            MessagePtr reply = connection->Call(call);
            if (done)
                done(reply.get());
        } catch (...) {
            if (failed)
                failed();
            throw;
        }
        return;
    }
    if (outstanding.size() >= BatchWindow)
        CollectOldest();
    outstanding.push_back(Outstanding{connection->Start(call), std::move(done), std::move(failed)});
}

void Factory<FactoryCache>::CollectOldest()
{
    Outstanding call = std::move(outstanding.front());
    outstanding.pop_front();
    try {
        try {
            MessagePtr reply = connection->Finish(call.pending);
            if (call.done)
                call.done(reply.get());
        } catch (...) {
            if (call.failed)
                call.failed();
            throw;
        }
    } catch (...) {
        if (!batchFailure)
            batchFailure = std::current_exception();
    }
}

void Factory<FactoryCache>::BeginBatch()
{
    batching = true;
}

void Factory<FactoryCache>::EndBatch()
{
    batching = false;
    while (!outstanding.empty())
        CollectOldest();
    std::exception_ptr failure = batchFailure;
    batchFailure = nullptr;
    if (failure)
        std::rethrow_exception(failure);
}

void Factory<FactoryCache>::WatchForMissedChanges(std::function<void()> missed)
{
    router->WatchForGaps(std::move(missed));
}

void Factory<FactoryCache>::CheckChangesWhole(std::function<void()> done)
{
    router->CheckWhole(std::move(done));
}

void Factory<FactoryCache>::WatchForStoreEnd(std::function<void(const std::string& how)> ended)
{
    router->WatchForEnd(std::move(ended));
}

bool Factory<FactoryCache>::BusStaysConnected()
{
    MessagePtr call(dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                 "GetId"));
    try {
        connection->Call(call.get());
    } catch (const ::DBus::Error&) {
        // A bus that answers nothing in time is still there.
    }
    return connection->Connected();
}

template <typename T>
void Factory<FactoryCache>::ReadAgain(std::vector<std::function<void()>>& changes)
{
    for (const auto& entry : RemoteProxies<T>()) {
        std::shared_ptr<DBusProxy<T>> proxy = entry.second.proxy;
        std::shared_ptr<LocalDatum<T>> mirror = entry.second.mirror;
        MessagePtr read = proxy->ReadCall();
        Send(
            read.get(),
            [this, proxy, mirror, &changes](DBusMessage* reply) {
                // A data store that took the name since, before its news is
                // taken, may hold other values under the same names.
                if (!router->FromTheDataStore(reply))
                    throw std::runtime_error("Read answered by another data store than the one this process follows");
                T value = proxy->ReadReply(reply);
                changes.push_back([mirror, value] {
                    if (!(mirror->Read() == value))
                        mirror->Update(value);
                });
            },
            nullptr);
    }
}

// The values are handed on only once every read has returned: a handler may call
// the data store itself.
void Factory<FactoryCache>::Refresh()
{
    std::vector<std::function<void()>> changes;
    std::exception_ptr failure;
    BeginBatch();
    try {
#define COREDATA_DBUS_READ_AGAIN(Type, Word) ReadAgain<Type>(changes);
        COREDATA_FOR_EACH_ITEM_TYPE(COREDATA_DBUS_READ_AGAIN)
#undef COREDATA_DBUS_READ_AGAIN
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        EndBatch();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    for (const auto& change : changes) {
        try {
            change();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

#define COREDATA_DBUS_FACTORY_OPERATIONS(Type, Word)                                                    \
    void Factory<FactoryCache>::Declare##Word##Datum(const std::string& name, Type initial)             \
    {                                                                                                   \
        DeclareItem<Type>(name, initial);                                                               \
    }                                                                                                   \
    std::shared_ptr<Datum<Type>> Factory<FactoryCache>::Get##Word##Datum(const std::string& name)       \
    {                                                                                                   \
        return GetItem<Type>(name);                                                                     \
    }
COREDATA_FOR_EACH_ITEM_TYPE(COREDATA_DBUS_FACTORY_OPERATIONS)
#undef COREDATA_DBUS_FACTORY_OPERATIONS

} // namespace CoreData::DBus
