/*
 * Checks item names, turns them into object paths and keeps the item objects that the header's
 * Declare builds.
 */
#include "server/DatumRegistry.h"

#include "server/ServerNames.h"

DatumRegistry::DatumRegistry(const ::DBus::Connection& connection) : connection(connection) {}

// The items leave the bus before the connection handle goes.
DatumRegistry::~DatumRegistry()
{
    items.clear();
}

bool DatumRegistry::IsValidName(const std::string& name)
{
    if (name.empty())
        return false;
    for (char c : name) {
        // Only ASCII ranges pass, so "tank-1" fails at '-', as does any non-ASCII byte.
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '_')
            return false;
    }
    return true;
}

std::string DatumRegistry::PathOf(const std::string& name)
{
    if (!IsValidName(name))
        throw ::DBus::ErrorInvalidArgs("item name must be made of ASCII letters, digits and underscores");
    return std::string(CoreData::DBus::ObjectRoot) + "/Datum/" + name;
}

void DatumRegistry::Keep(const std::string& path, std::unique_ptr<::DBus::ObjectAdaptor> item)
{
    items.push_back(std::move(item));
    // The value is always true; only the key's presence is ever tested.
    declared[path] = true;
}
