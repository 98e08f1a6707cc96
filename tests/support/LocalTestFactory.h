#pragma once

#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <typeindex>

namespace coredata::test {

// A data-item factory without a bus, for tests. It becomes Factory::latest() when
// constructed. Items are kept like the data store keeps them: a declare creates
// the item unless the name exists (with any type), a get of an undeclared name or
// of another type throws InvalidName, and every get returns a new local handle
// under the same key the bus factory uses ("LocalFactory::" + name), joined to a
// hidden mirror that stands for the store.
//
// The store answers every write with a change notification, so in the writing
// process each handler runs twice per write. The echo mode replays that:
//   Echo::Off        no echo: each handler runs once per write;
//   Echo::Queued     the echo waits until DeliverEchoes(), as the store's signal
//                    waits until control is back in the main loop;
//   Echo::Immediate  the echo is delivered inside the write, as soon as the
//                    store has taken the value.
class LocalTestFactory : public CoreData::Factory {
public:
    enum class Echo { Off, Queued, Immediate };
    friend void PrintTo(Echo echo, std::ostream* os)
    {
        *os << (echo == Echo::Off ? "Off" : echo == Echo::Queued ? "Queued" : "Immediate");
    }

    explicit LocalTestFactory(Echo echo = Echo::Off);
    ~LocalTestFactory() override;

    // Delivers the queued echoes, oldest first, including any queued meanwhile.
    // Returns how many were delivered.
    std::size_t DeliverEchoes();
    std::size_t PendingEchoes() const { return echoes_.size(); }

    // How many writes of the name reached the store (what would be "Write" calls).
    std::size_t WriteCount(const std::string& name) const;
    // How many writes of all items reached the store.
    std::size_t WriteCount() const;

    // Declares every item of the item catalogue app/ExternalItems.tsv with its
    // default, settings and status items alike, as the store and the control
    // program's start-up give them to a program.
    void SeedExternalItems();

#define LOCAL_TEST_FACTORY_SLOTS(Type, Word)                                                                  \
    void Declare##Word##Datum(const std::string& name, Type initial) override;                                \
    std::shared_ptr<CoreData::Datum<Type>> Get##Word##Datum(const std::string& name) override;
    COREDATA_STORE_VALUE_TYPES(LOCAL_TEST_FACTORY_SLOTS)
#undef LOCAL_TEST_FACTORY_SLOTS

private:
    struct Item {
        std::type_index type;
        std::shared_ptr<void> mirror; // the LocalDatum of the item's type
        std::size_t writes = 0;
    };

    template <typename T>
    void DeclareItem(const std::string& name, const T& initial);
    template <typename T>
    std::shared_ptr<CoreData::Datum<T>> GetItem(const std::string& name);

    const Echo echo_;
    std::map<std::string, Item> items_;
    std::deque<std::function<void()>> echoes_;
};

} // namespace coredata::test
