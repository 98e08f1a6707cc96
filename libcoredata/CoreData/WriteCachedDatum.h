#pragma once

#include "CoreData/DiscreteDatum.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace CoreData {

// Stands in front of another item of the same type, its source, and drops every
// write equal to the source's last known value. Every change the source reports
// is passed on to this item's own handler, with the source as the reporter.
// The wrapper takes the source's handler over for as long as it lives.
template <typename T>
class WriteCachedDatum final : public Datum<T> {
public:
    explicit WriteCachedDatum(const std::shared_ptr<Datum<T>>& wrapped)
        : source(wrapped), state(std::make_shared<State>(State{this}))
    {
        source->changed = [this](Datum<T>& reporter, const T& newValue) { OnSourceChanged(reporter, newValue); };
    }

    ~WriteCachedDatum() override
    {
        state->owner = nullptr;
        source->changed = nullptr;
    }

    static std::shared_ptr<WriteCachedDatum<T>> Wrap(const std::shared_ptr<Datum<T>>& wrapped)
    {
        return std::make_shared<WriteCachedDatum<T>>(wrapped);
    }

    // The item of that name from the latest factory.
    static std::shared_ptr<WriteCachedDatum<T>> Get(const std::string& name)
    {
        return Wrap(Factory::latest()->Get<T>(name));
    }

    // Declares the item with the default through the latest factory, then gets it.
    static std::shared_ptr<WriteCachedDatum<T>> Declare(const std::string& name, T defaultValue)
    {
        return Wrap(Factory::latest()->Declare<T>(name, defaultValue));
    }

    // A new local handle of that name, notified of its own writes.
    static std::shared_ptr<WriteCachedDatum<T>> GetLocal(const std::string& name)
    {
        return Wrap(LocalFactory::GetDatum<T>(name, false));
    }

    // An unnamed item that notifies only when a written value differs.
    static std::shared_ptr<WriteCachedDatum<T>> CreateDiscrete()
    {
        return Wrap(std::make_shared<DiscreteDatum<T>>());
    }

    T Read() override { return Cached(); }

    // A repeat of the last known value, which most writes of a controller's sample
    // are, is dropped here in a few instructions; a change takes the call below.
    void Write(const T& newValue) override
    {
        if (known && value == newValue)
            return;
        WriteChanged(newValue);
    }

private:
    // What a write still needs once a handler reached from the source may have
    // dropped the wrapper: the wrapper, while it lives, and the changes the source
    // has reported.
    struct State {
        WriteCachedDatum* owner;
        std::uint64_t reports = 0;
    };

    [[gnu::noinline]] void WriteChanged(const T& newValue)
    {
        if (Cached() == newValue)
            return;
        // The source and the state stay alive until the source's write returns.
        const std::shared_ptr<Datum<T>> writer = source;
        const std::shared_ptr<State> kept = state;
        // The cache holds the new value before the source reports it. Should the
        // source fail before it has reported anything, the old value comes back, so
        // that writing the same value again is not taken for a repeat. Once the
        // source has reported, the value is its own: a handler that failed after
        // that leaves the cache as the report set it.
        T previous(newValue);
        std::swap(previous, value);
        const std::uint64_t reportsBefore = kept->reports;
        try {
            writer->Write(newValue);
        } catch (...) {
            if (kept->owner != nullptr && kept->reports == reportsBefore)
                kept->owner->value = std::move(previous);
            throw;
        }
    }

    T& Cached()
    {
        if (!known) {
            value = source->Read();
            known = true;
        }
        return value;
    }

    void OnSourceChanged(Datum<T>& reporter, const T& newValue)
    {
        value = newValue;
        known = true;
        ++state->reports;
        if (this->changed)
            this->changed(reporter, newValue);
    }

    // The last known value: read by every write, so kept in the wrapper itself.
    bool known = false;
    T value{};
    std::shared_ptr<Datum<T>> source;
    std::shared_ptr<State> state;
};

} // namespace CoreData
