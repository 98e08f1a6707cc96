/*
 * Keeps a non-owning pointer to the most recently constructed factory and maps the typed Get<T>
 * and Declare<T> templates onto the per-type virtual operations. The constructor records each new
 * factory, and latest() throws until one exists. The macro expansion defines one Get and one
 * Declare specialisation for each value type in the list.
 */
#include "CoreData/Factory.h"

namespace CoreData {

namespace {

// Not owning; cleared when the recorded factory goes away.
Factory* latestFactory = nullptr;

} // namespace

Factory::Factory()
{
    latestFactory = this;
}

Factory::~Factory()
{
    // Only the recorded factory clears the record. An older factory still alive is not restored,
    // so latest() throws until another is constructed.
    if (latestFactory == this)
        latestFactory = nullptr;
}

Factory* Factory::latest()
{
    if (!latestFactory)
        throw std::runtime_error("CoreData::Factory latest() called before any have been created.");
    return latestFactory;
}

// Declare always follows the declare with a get. When the item already existed, the returned
// handle holds its existing value rather than the initial one.
#define COREDATA_FACTORY_TYPED_FORMS(Type, Word)                                                        \
    template <>                                                                                         \
    std::shared_ptr<Datum<Type>> Factory::Get<Type>(const std::string& name)                            \
    {                                                                                                   \
        return Get##Word##Datum(name);                                                                  \
    }                                                                                                   \
    template <>                                                                                         \
    std::shared_ptr<Datum<Type>> Factory::Declare<Type>(const std::string& name, const Type& initial)   \
    {                                                                                                   \
        Declare##Word##Datum(name, initial);                                                            \
        return Get##Word##Datum(name);                                                                  \
    }

COREDATA_STORE_VALUE_TYPES(COREDATA_FACTORY_TYPED_FORMS)

#undef COREDATA_FACTORY_TYPED_FORMS

} // namespace CoreData
