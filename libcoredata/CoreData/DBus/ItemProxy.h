#pragma once

#include "CoreData/DBus/BusConnection.h"

#include <memory>
#include <string>

namespace CoreData::DBus {

class SignalRouter;

// The part of a data-item proxy that does not depend on the value type: the
// item's path, interface and signature, the blocking calls to its object and the
// subscription to its "Changed".
class ItemProxy {
public:
    ItemProxy(std::shared_ptr<SignalRouter> router, std::string path, std::string interface, std::string signature);
    virtual ~ItemProxy();
    ItemProxy(const ItemProxy&) = delete;
    ItemProxy& operator=(const ItemProxy&) = delete;

    const std::string& Path() const { return path_; }
    const std::string& Interface() const { return interface_; }
    const std::string& Signature() const { return signature_; }

    // A "Changed" of this item from the data store, its argument already checked.
    virtual void ChangedStub(DBusMessage* signal) = 0;

protected:
    // A new call of the member on the item's object, for the caller to fill in.
    MessagePtr NewCall(const char* member) const;
    // Sends the call and waits for the reply; bus errors come as DBus::Error.
    MessagePtr Send(DBusMessage* call);
    // Sets the iterator to the reply's first argument; DBus::ErrorInvalidArgs when
    // it does not have the item's signature.
    void CheckedReader(DBusMessage* reply, DBusMessageIter* iter) const;

private:
    std::shared_ptr<SignalRouter> router_;
    std::string path_;
    std::string interface_;
    std::string signature_;
};

} // namespace CoreData::DBus
