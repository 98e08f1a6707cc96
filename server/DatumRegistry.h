#pragma once

#include "kit/Noncopyable.h"
#include "server/DBusDatum.h"

#include <dbus-c++/dbus.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// The declared items of the server: one item object per path, made by the
// first declaration of its name, whatever type later declarations give.
class DatumRegistry : public kit::Noncopyable {
public:
    explicit DatumRegistry(const ::DBus::Connection& connection);
    ~DatumRegistry();

    // Makes the item at "<root>/Datum/<name>" unless that path is declared
    // already, in which case nothing changes. A name that is not made of ASCII
    // letters, digits and underscores is refused with the invalid-arguments
    // error: it would not form an object path.
    template <typename T, typename A> void Declare(const std::string& name, const T& value)
    {
        std::string path = PathOf(name);
        if (declared.count(path) != 0)
            return;
        // Entered only once the object stands, so a refused registration
        // leaves the name free for a later declaration.
        Keep(path, std::make_unique<CoreData::DBus::DBusDatum<T, A>>(connection, path, value));
    }

    bool IsDeclared(const std::string& path) const { return declared.count(path) != 0; }

    static bool IsValidName(const std::string& name);

private:
    static std::string PathOf(const std::string& name);
    void Keep(const std::string& path, std::unique_ptr<::DBus::ObjectAdaptor> item);

    std::map<std::string, bool> declared;
    ::DBus::Connection connection;
    // The item objects live until the registry ends; they leave the bus with it.
    std::vector<std::unique_ptr<::DBus::ObjectAdaptor>> items;
};
