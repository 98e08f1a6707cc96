/*
 * Each declared name gets a mirror LocalDatum under a prefixed key, and every later get returns a
 * fresh handle on that same key. The mirror's change handler counts writes and, by the echo mode,
 * updates itself at once or queues an update that DeliverEchoes runs later. The declare and get
 * slots of every store value type are generated by a macro from the shared type list.
 */
#include "LocalTestFactory.h"

#include "persistence/ExternalItemCatalogue.h"

#include <typeinfo>
#include <utility>

namespace coredata::test {

using namespace CoreData;

namespace {

std::string KeyOf(const std::string& name) { return "LocalFactory::" + name; }

} // namespace

LocalTestFactory::LocalTestFactory(Echo echo) : echo_(echo) {}

LocalTestFactory::~LocalTestFactory() = default;

// Each echo is popped before it runs, so one that queues another is delivered and counted in this
// same loop; the loop ends only with the queue empty.
std::size_t LocalTestFactory::DeliverEchoes()
{
    std::size_t delivered = 0;
    while (!echoes_.empty()) {
        auto echo = std::move(echoes_.front());
        echoes_.pop_front();
        echo();
        ++delivered;
    }
    return delivered;
}

std::size_t LocalTestFactory::WriteCount(const std::string& name) const
{
    auto it = items_.find(name);
    // An undeclared name counts zero writes instead of throwing.
    return it == items_.end() ? 0 : it->second.writes;
}

std::size_t LocalTestFactory::WriteCount() const
{
    std::size_t writes = 0;
    for (const auto& entry : items_)
        writes += entry.second.writes;
    return writes;
}

void LocalTestFactory::SeedExternalItems()
{
    // The function-local static loads the catalogue once per process; every later seeding reuses
    // it.
    static const auto catalogue =
        Persistence::ExternalItemCatalogue::Load(std::string(COREDATA_SOURCE_DIR) + "/app/ExternalItems.tsv");
    catalogue.DeclareAll(*this);
}

template <typename T>
void LocalTestFactory::DeclareItem(const std::string& name, const T& initial)
{
    // A second declare of a name, whatever its type, keeps the first item and its value.
    if (items_.count(name))
        return;
    auto mirror = LocalFactory::GetDatum<T>(KeyOf(name), true);
    mirror->Set(initial);
    // The map node does not move on later inserts, so the reference to item stays valid for the
    // handler below.
    Item& item = items_.emplace(name, Item{typeid(T), mirror}).first->second;

    // The mirror hears every write through the item's handles and stands for the
    // store: it counts the write and sends back the store's change notification.
    LocalDatum<T>* self = mirror.get();
    // Capturing self as a raw pointer, not the shared_ptr, keeps the mirror from holding a
    // reference to itself through its own handler.
    mirror->changed = [this, self, &item](Datum<T>&, const T& value) {
        ++item.writes;
        if (echo_ == Echo::Immediate) {
            self->Update(value);
        } else if (echo_ == Echo::Queued) {
            // The queued echo holds its own shared_ptr and a copy of value, so each echo replays
            // the value of its own write.
            auto held = std::static_pointer_cast<LocalDatum<T>>(item.mirror);
            echoes_.push_back([held, value] { held->Update(value); });
        }
    };
}

template <typename T>
std::shared_ptr<Datum<T>> LocalTestFactory::GetItem(const std::string& name)
{
    auto it = items_.find(name);
    // The type_index stored at declare time catches a get with another type, which throws like an
    // unknown name.
    if (it == items_.end() || it->second.type != std::type_index(typeid(T)))
        throw InvalidName(name + " does not exist or is not of the requested type");
    return LocalFactory::GetDatum<T>(KeyOf(name), false);
}

#define LOCAL_TEST_FACTORY_SLOTS(Type, Word)                                                                  \
    void LocalTestFactory::Declare##Word##Datum(const std::string& name, Type initial)                        \
    {                                                                                                         \
        DeclareItem<Type>(name, initial);                                                                     \
    }                                                                                                         \
    std::shared_ptr<Datum<Type>> LocalTestFactory::Get##Word##Datum(const std::string& name)                  \
    {                                                                                                         \
        return GetItem<Type>(name);                                                                           \
    }

// Expands the two slot definitions once for each (Type, Word) pair of the type list.
COREDATA_STORE_VALUE_TYPES(LOCAL_TEST_FACTORY_SLOTS)

#undef LOCAL_TEST_FACTORY_SLOTS

} // namespace coredata::test
