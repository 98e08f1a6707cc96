#include "CoreData/DBus/Factory.h"

#include "CoreData/DBus/BusConnection.h"
#include "CoreData/DBus/DBusProxy.h"
#include "CoreData/DBus/MainLoop.h"
#include "CoreData/DBus/Marshal.h"
#include "CoreData/DBus/SignalRouter.h"
#include "CoreData/DBus/WireCheck.h"
#include "CoreData/LocalFactory.h"
#include "kit/Settings.h"

#include <algorithm>
#include <dbus-c++/error.h>
#include <map>
#include <stdexcept>

namespace CoreData::DBus {

namespace {

const char* const NotBound = " does not exist or is not of the requested type";

std::string MirrorKey(const std::string& name)
{
    return "LocalFactory::" + name;
}

// One table per value type, from item name to its proxy. Never destroyed: the
// proxies and their mirrors hold each other until the process ends.
template <typename T>
std::map<std::string, std::shared_ptr<Datum<T>>>& RemoteProxies()
{
    static auto* table = new std::map<std::string, std::shared_ptr<Datum<T>>>;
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
    try {
        connection = std::make_shared<BusConnection>(kit::Settings::BusAddress(), *loop);
    } catch (const ::DBus::Error&) {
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
    const auto wire = ToWire(initial);
    CheckTexts(wire);
    const std::string method = std::string("Declare") + ItemType<T>::Word + "Datum";
    const std::string path = rootPath + "/Control";
    MessagePtr call(dbus_message_new_method_call(serviceName.c_str(), path.c_str(),
                                                 "com.quillanverto.CoreData.ServerControl", method.c_str()));
    DBusMessageIter writer;
    dbus_message_iter_init_append(call.get(), &writer);
    Marshal::Append(&writer, name);
    Marshal::Append(&writer, wire);
    connection->Call(call.get());
}

template <typename T>
std::shared_ptr<Datum<T>> Factory<FactoryCache>::GetItem(const std::string& name)
{
    if (!IsItemName(name))
        throw InvalidName(name + NotBound);
    auto& entry = RemoteProxies<T>()[name];
    if (!entry) {
        // The entry takes the proxy only once it is linked, so a get that failed
        // leaves nothing behind and the next get tries again.
        try {
            entry = Link<T>(name);
        } catch (const ::DBus::Error&) {
            throw InvalidName(name + NotBound);
        }
    }
    return LocalFactory::GetDatum<T>(MirrorKey(name), false);
}

template <typename T>
std::shared_ptr<Datum<T>> Factory<FactoryCache>::Link(const std::string& name)
{
    std::shared_ptr<Datum<T>> proxy = DBusProxy<T>::Create(router, rootPath + "/Datum/" + name);
    std::shared_ptr<LocalDatum<T>> mirror = LocalFactory::GetDatum<T>(MirrorKey(name), true);
    mirror->Set(proxy->Read());
    mirror->changed = [proxy](Datum<T>&, const T& value) { proxy->Write(value); };
    proxy->changed = [mirror](Datum<T>&, const T& value) { mirror->Update(value); };
    return proxy;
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
