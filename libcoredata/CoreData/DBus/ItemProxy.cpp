/*
 * Holds what every item proxy shares. Each proxy is registered with the router from construction
 * to destruction. Its calls are addressed to the data store's service at the proxy's own path and
 * interface and sent, blocking, over the router's connection. A reply's signature is checked
 * before any argument is read.
 */
#include "CoreData/DBus/ItemProxy.h"

#include "CoreData/DBus/ItemType.h"
#include "CoreData/DBus/SignalRouter.h"
#include "CoreData/DBus/WireCheck.h"

#include <dbus-c++/error.h>

namespace CoreData::DBus {

ItemProxy::ItemProxy(std::shared_ptr<SignalRouter> router, std::string path, std::string interface, std::string signature)
    : router_(std::move(router)), path_(std::move(path)), interface_(std::move(interface)), signature_(std::move(signature))
{
    router_->Add(*this);
}

ItemProxy::~ItemProxy()
{
    router_->Remove(*this);
}

MessagePtr ItemProxy::NewCall(const char* member) const
{
    return MessagePtr(dbus_message_new_method_call(StoreServiceName, path_.c_str(), interface_.c_str(), member));
}

MessagePtr ItemProxy::Send(DBusMessage* call)
{
    return router_->Connection().Call(call);
}

void ItemProxy::CheckedReader(DBusMessage* reply, DBusMessageIter* iter) const
{
    if (const char* mismatch = ArgumentMismatch(reply, signature_))
        throw ::DBus::ErrorInvalidArgs(mismatch);
    dbus_message_iter_init(reply, iter);
}

} // namespace CoreData::DBus
