#include "CoreData/DBus/SignalRouter.h"

#include "CoreData/DBus/ItemProxy.h"
#include "CoreData/DBus/ItemType.h"
#include "CoreData/DBus/MainLoop.h"
#include "CoreData/DBus/WireCheck.h"
#include "kit/Log.h"

#include <algorithm>
#include <cstring>
#include <dbus-c++/error.h>

namespace CoreData::DBus {

namespace {

const char* const BusName = "org.freedesktop.DBus";
const char* const BusPath = "/org/freedesktop/DBus";

bool Equal(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}

} // namespace

SignalRouter::SignalRouter(std::shared_ptr<BusConnection> connection, MainLoop& loop)
    : connection_(std::move(connection)), loop_(loop)
{
    dbus_connection_add_filter(connection_->Raw(), FilterStub, this, nullptr);
}

SignalRouter::~SignalRouter()
{
    dbus_connection_remove_filter(connection_->Raw(), FilterStub, this);
}

void SignalRouter::Add(ItemProxy& proxy)
{
    if (!subscribed_)
        Subscribe();
    byPath_[proxy.Path()].push_back(&proxy);
}

void SignalRouter::Remove(ItemProxy& proxy)
{
    auto it = byPath_.find(proxy.Path());
    if (it == byPath_.end())
        return;
    auto& proxies = it->second;
    proxies.erase(std::remove(proxies.begin(), proxies.end(), &proxy), proxies.end());
    if (proxies.empty())
        byPath_.erase(it);
}

// One rule for the "Changed" of every item, however many the process holds: the
// bus then checks one rule per message for this client, not one per item. The
// owner's unique name is asked once; from then on the bus reports each change of
// owner, in order with the owners' own signals.
void SignalRouter::Subscribe()
{
    subscribed_ = true;
    SendToBus("AddMatch", std::string("type='signal',sender='") + StoreServiceName + "',member='Changed',path_namespace='" +
                              StoreRootPath + "/Datum'");
    SendToBus("AddMatch", std::string("type='signal',sender='") + BusName + "',path='" + BusPath + "',interface='" +
                              BusName + "',member='NameOwnerChanged',arg0='" + StoreServiceName + "'");
    MessagePtr call(dbus_message_new_method_call(BusName, BusPath, BusName, "GetNameOwner"));
    const char* service = StoreServiceName;
    dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &service, DBUS_TYPE_INVALID);
    try {
        MessagePtr reply = connection_->Call(call.get());
        const char* owner = nullptr;
        if (!ArgumentMismatch(reply.get(), "s") &&
            dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID))
            owner_ = owner;
    } catch (const ::DBus::Error&) {
        owner_.clear(); // nobody owns the name at the moment
    }
}

// Match rules go out without waiting: the bus handles a client's messages in order,
// so a rule is in force before any later call of the client reaches the server.
void SignalRouter::SendToBus(const char* member, const std::string& rule)
{
    MessagePtr call(dbus_message_new_method_call(BusName, BusPath, BusName, member));
    const char* text = rule.c_str();
    dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
    connection_->Post(call.get());
}

DBusHandlerResult SignalRouter::FilterStub(DBusConnection*, DBusMessage* message, void* data)
{
    return static_cast<SignalRouter*>(data)->Filter(message) ? DBUS_HANDLER_RESULT_HANDLED
                                                              : DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

bool SignalRouter::Filter(DBusMessage* message)
{
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_SIGNAL)
        return false;
    const char* member = dbus_message_get_member(message);

    if (Equal(member, "NameOwnerChanged") && Equal(dbus_message_get_sender(message), BusName) &&
        Equal(dbus_message_get_interface(message), BusName)) {
        const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
        if (!ArgumentMismatch(message, "sss") &&
            dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner,
                                  DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID) &&
            Equal(name, StoreServiceName))
            owner_ = newOwner;
        return false;
    }

    if (!Equal(member, "Changed"))
        return false;
    const char* path = dbus_message_get_path(message);
    auto found = path ? byPath_.find(path) : byPath_.end();
    if (found == byPath_.end())
        return false;
    if (owner_.empty() || !Equal(dbus_message_get_sender(message), owner_.c_str()))
        return false; // not from the data store: changes nothing
    ItemProxy* target = nullptr;
    const char* interface = dbus_message_get_interface(message);
    for (ItemProxy* proxy : found->second)
        if (Equal(interface, proxy->Interface().c_str()))
            target = proxy;
    if (!target)
        return false;
    if (const char* mismatch = ArgumentMismatch(message, target->Signature())) {
        kit::Log::Error("Dropped a \"Changed\" of %s: %s", path, mismatch);
        return true;
    }
    try {
        target->ChangedStub(message);
    } catch (...) {
        loop_.Defer(std::current_exception()); // never through the bus library's C code
    }
    return true;
}

} // namespace CoreData::DBus
