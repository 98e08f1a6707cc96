#pragma once

#include "CoreData/Datum.h"

#include <list>
#include <memory>

namespace CoreData {

class LocalFactory;

// An in-process handle of a named value. All live handles of one name and value
// type share one value: a write through any of them stores it in all of them and
// then calls the handler of each, in the order in which the handles were made.
// Handles are made only by LocalFactory::GetDatum.
template <typename T>
class LocalDatum final : public Datum<T> {
public:
    // The handles made under one name, oldest first. Entries of destroyed handles
    // are removed lazily by Set and GetDatum.
    using SiblingList = std::list<std::weak_ptr<LocalDatum<T>>>;

    T Read() override { return value; }

    void Write(const T& newValue) override
    {
        if (suppressOwnNotify)
            echoPending = true;
        Set(newValue);
    }

    // Stores the value in every live handle of the name, then calls their
    // handlers (this handle's own only when suppressOwnNotify is false).
    void Set(const T& newValue);
    // Stores the value in every live handle of the name and calls no handler:
    // for a value the name held all along and that became known only now.
    void Assign(const T& newValue);

    // Swallows the first equal value after a write through this handle (the echo
    // of that write); anything else is passed on to Set.
    void Update(const T& newValue)
    {
        if (echoPending && newValue == value) {
            echoPending = false;
            return;
        }
        Set(newValue);
    }

private:
    friend class LocalFactory;

    // The list is shared with the registry entry so that a handle outlives a
    // reset of its type without touching discarded storage.
    LocalDatum(T initial, std::shared_ptr<SiblingList> list, bool suppressOwn)
        : value(std::move(initial)), siblings(std::move(list)), suppressOwnNotify(suppressOwn)
    {
    }

    T value;
    const std::shared_ptr<SiblingList> siblings;
    const bool suppressOwnNotify;
    bool echoPending = false;
};

template <typename T>
void LocalDatum<T>::Assign(const T& newValue)
{
    SiblingList& list = *siblings;
    for (auto it = list.begin(); it != list.end();) {
        if (auto handle = it->lock()) {
            handle->value = newValue;
            ++it;
        } else {
            it = list.erase(it);
        }
    }
}

template <typename T>
void LocalDatum<T>::Set(const T& newValue)
{
    SiblingList& list = *siblings;

    // Pass 1: store.
    Assign(newValue);

    // Pass 2: notify. Handlers may write to the name again, make handles or drop
    // them, so the next entry is taken only after a handler has returned, and at
    // most as many entries are visited as the list held after pass 1.
    std::size_t remaining = list.size();
    for (auto it = list.begin(); remaining > 0 && it != list.end(); --remaining) {
        auto handle = it->lock();
        if (!handle) {
            it = list.erase(it);
            continue;
        }
        const bool call = handle.get() != this || !suppressOwnNotify;
        if (call && handle->changed)
            handle->changed(*handle, handle->value);
        ++it;
    }
}

} // namespace CoreData
