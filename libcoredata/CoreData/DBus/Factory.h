#pragma once

#include "CoreData/DBus/ItemType.h"
#include "CoreData/Factory.h"
#include "CoreData/FactoryCache.h"

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct DBusMessage;
struct DBusPendingCall;

namespace CoreData::DBus {

class BusConnection;
class SignalRouter;

template <typename Cache>
class Factory;

// The data-item factory of a client process: declares items at the data store and
// gets them as local handles that share one hidden mirror per item.
//
// The first get of a name and type makes the item's proxy, reads the value once
// and links proxy and mirror, which then hold each other for the rest of the run;
// every get returns a new handle of the mirror, and later gets send nothing. A
// write through a handle reaches every handle of the process at once and goes to
// the data store through the mirror; the store's "Changed" comes back to every
// process holding the item, the writer's included.
//
// Made by the standalone data client, after the main loop has become the bus
// library's default dispatcher; the connection attaches to it.
template <>
class Factory<FactoryCache> : public CoreData::Factory {
public:
    // Connects to the data store's bus (kit::Settings::BusAddress()) on a private
    // connection run by the default dispatcher, which must be a MainLoop;
    // ConnectionError "Connecting to to DBus bus" when the bus cannot be reached, after
    // an error line that gives the address and the bus library's reason.
    Factory();
    ~Factory() override;

#define COREDATA_DBUS_FACTORY_OPERATIONS(Type, Word)                                                    \
    void Declare##Word##Datum(const std::string& name, Type initial) override;                          \
    std::shared_ptr<Datum<Type>> Get##Word##Datum(const std::string& name) override;
    COREDATA_FOR_EACH_ITEM_TYPE(COREDATA_DBUS_FACTORY_OPERATIONS)
#undef COREDATA_DBUS_FACTORY_OPERATIONS

    // Inside a batch, declares and the reads of first gets are started, at
    // most a window of them at a time, and their replies collected in order.
    void BeginBatch() override;
    void EndBatch() override;

    // Calls `missed` from the main loop's dispatch whenever a "Changed" of the data
    // store has not reached this process (SignalRouter::WatchForGaps). Made before
    // the first get, it covers every value read from then on.
    void WatchForMissedChanges(std::function<void()> missed);
    // Calls `done` from the main loop's dispatch once every "Changed" the data store
    // has sent up to now has reached this process or been reported missed, which
    // comes first (SignalRouter::CheckWhole). At once without a watch for gaps.
    void CheckChangesWhole(std::function<void()> done);
    // Calls `ended` from the main loop's dispatch once the data store that serves
    // this process now no longer owns its name (SignalRouter::WatchForEnd); what it
    // throws leaves the main loop before anything after the end is delivered.
    void WatchForStoreEnd(std::function<void(const std::string& how)> ended);
    // Asks the bus itself for its id and waits for the answer: false when the
    // connection closes meanwhile (the bus has ended, or ends). A bus that goes
    // ends its clients one by one once it has stopped answering, so a data store
    // gone then is part of the bus's end.
    bool BusStaysConnected();
    // Reads every item this process holds, a window at a time as in a batch, and
    // hands each value that differs from its mirror's to the mirror, as its
    // "Changed" would have. A read that fails leaves its item as it is, and so does
    // one answered by another data store than the one whose news this process has
    // taken (one that took the name since); the first failure, or the first a
    // handler throws, is thrown once every other value has been handed on. Not
    // inside a batch.
    void Refresh();

private:
    // A call sent inside a batch whose reply is still to come.
    struct Outstanding {
        DBusPendingCall* pending;
        // Takes the reply; may throw.
        std::function<void(DBusMessage* reply)> done;
        // Called inside the catch block of a failure; may throw another error.
        std::function<void()> failed;
    };

    // Sends the call now and waits, or, inside a batch, starts it.
    void Send(DBusMessage* call, std::function<void(DBusMessage*)> done, std::function<void()> failed);
    // Waits for the oldest outstanding reply and hands it on; keeps the batch's first failure.
    void CollectOldest();

    template <typename T>
    void DeclareItem(const std::string& name, const T& initial);
    template <typename T>
    std::shared_ptr<Datum<T>> GetItem(const std::string& name);
    template <typename T>
    void Link(const std::string& name);
    // Starts the reads of Refresh for the items of type T; each answer adds the
    // hand-over of its value to `changes`.
    template <typename T>
    void ReadAgain(std::vector<std::function<void()>>& changes);

    std::shared_ptr<BusConnection> connection;
    std::string serviceName;
    std::string rootPath;
    std::shared_ptr<SignalRouter> router;
    bool batching = false;
    std::deque<Outstanding> outstanding;
    std::exception_ptr batchFailure;
};

// Whether the name can be an item's name: ASCII letters, digits and "_", at least one.
bool IsItemName(const std::string& name);

} // namespace CoreData::DBus
