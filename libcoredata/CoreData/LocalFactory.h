#pragma once

#include "CoreData/LocalDatum.h"

#include <map>
#include <memory>
#include <string>
#include <typeinfo>

namespace CoreData {

// The registry of local data items: hands out handles by name and value type.
// It holds only weak references; a name's value lives in its live handles.
class LocalFactory {
public:
    LocalFactory() = delete;

    // A new handle of the name, sharing the value of the name's live handles,
    // or holding T's default value when there are none. Calls no handler.
    template <typename T>
    static std::shared_ptr<LocalDatum<T>> GetDatum(const std::string& name, bool suppressOwnNotify);

    // Marks every value type asked for so far; each forgets all its names at its
    // next GetDatum. Handles that exist then keep working but share nothing with
    // the handles made afterwards.
    static void ResetAll();

private:
    // Returns the type's reset flag and clears it, adding the type to the reset
    // table when it is missing.
    static bool TakeResetFlag(const char* typeName);

    template <typename T>
    static std::map<std::string, std::shared_ptr<typename LocalDatum<T>::SiblingList>>& Names()
    {
        static std::map<std::string, std::shared_ptr<typename LocalDatum<T>::SiblingList>> names;
        return names;
    }
};

template <typename T>
std::shared_ptr<LocalDatum<T>> LocalFactory::GetDatum(const std::string& name, bool suppressOwnNotify)
{
    auto& names = Names<T>();
    if (TakeResetFlag(typeid(T).name()))
        names.clear();

    auto& list = names[name];
    if (!list)
        list = std::make_shared<typename LocalDatum<T>::SiblingList>();

    std::shared_ptr<LocalDatum<T>> current;
    for (auto it = list->begin(); it != list->end();) {
        if (auto handle = it->lock()) {
            current = std::move(handle);
            ++it;
        } else {
            it = list->erase(it);
        }
    }

    std::shared_ptr<LocalDatum<T>> handle(
        new LocalDatum<T>(current ? current->value : T(), list, suppressOwnNotify));
    list->push_back(handle);
    return handle;
}

} // namespace CoreData
