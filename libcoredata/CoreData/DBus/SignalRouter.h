#pragma once

#include "CoreData/DBus/BusConnection.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace CoreData::DBus {

class ItemProxy;
class MainLoop;

// The one receiver of the data store's "Changed" signals on a client connection:
// one subscription for all items and a single filter that hands each signal to
// the proxy of its path, so the cost of a message, in the client and in the bus,
// does not grow with the number of items a process holds. Signals of items the
// process does not hold are dropped.
//
// A "Changed" is taken only from the current owner of the data store's name; the
// owner is tracked from the bus's NameOwnerChanged. A "Changed" whose argument does
// not have the item's signature is dropped with an error line. An exception from a
// change handler is kept in the main loop and thrown out of its enter once the bus
// library has finished its dispatch.
class SignalRouter {
public:
    SignalRouter(std::shared_ptr<BusConnection> connection, MainLoop& loop);
    ~SignalRouter();
    SignalRouter(const SignalRouter&) = delete;
    SignalRouter& operator=(const SignalRouter&) = delete;

    BusConnection& Connection() { return *connection_; }

    // Delivers the "Changed" of the proxy's item to it from now on.
    void Add(ItemProxy& proxy);
    void Remove(ItemProxy& proxy);

private:
    static DBusHandlerResult FilterStub(DBusConnection*, DBusMessage* message, void* data);
    bool Filter(DBusMessage* message);
    void Subscribe();
    void SendToBus(const char* member, const std::string& rule);

    std::shared_ptr<BusConnection> connection_;
    MainLoop& loop_;
    std::unordered_map<std::string, std::vector<ItemProxy*>> byPath_;
    bool subscribed_ = false;
    std::string owner_;
};

} // namespace CoreData::DBus
