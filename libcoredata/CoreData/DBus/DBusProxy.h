#pragma once

#include "CoreData/DBus/ItemProxy.h"
#include "CoreData/DBus/Wire.h"
#include "CoreData/Datum.h"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace CoreData::DBus {

// The client side of one data item held by the data store, seen as a Datum<T>:
// Read and Write are blocking "Read" and "Write" calls on the item's object, and
// each "Changed" of the item from the data store calls the change handler with
// the new value. Made only by the data-store factory, one per name and type.
template <typename T>
class DBusProxy final : public Datum<T>, public ItemProxy {
public:
    using Wire = std::decay_t<decltype(ToWire(std::declval<const T&>()))>;

    // Subscribes to the item's "Changed"; sends nothing to the item's object.
    static std::shared_ptr<Datum<T>> Create(std::shared_ptr<SignalRouter> router, const std::string& path);

    // The item's value at the data store, fetched now. Bus errors come as
    // DBus::Error, a reply of another shape as DBus::ErrorInvalidArgs.
    T Read() override;
    // Read in two halves, for a caller that does not wait for the reply at
    // once: the "Read" call, and the value of its reply (checked as Read does).
    MessagePtr ReadCall() const;
    T ReadReply(DBusMessage* reply) const;
    // Stores the value at the data store and waits for its reply.
    void Write(const T& value) override;

    // Calls the change handler with the value; an exception from the conversion or
    // the handler is logged at priority critical and thrown on.
    void Changed(const Wire& value);
    void ChangedStub(DBusMessage* signal) override;

private:
    DBusProxy(std::shared_ptr<SignalRouter> router, const std::string& path);
};

} // namespace CoreData::DBus
