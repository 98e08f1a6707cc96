/*
 * Defines the Enumeration template out of line and explicitly instantiates it, with both factory
 * functions, for each kind in COREDATA_ENUMERATION_KINDS. This matches the extern declarations in
 * Enumeration.h, so other files link against these copies.
 */
#include "CoreData/Enumeration.h"

#include "CoreData/Factory.h"

// If the factory's get throws, the body never runs and no handler is installed.
template <typename E>
Enumeration<E>::Enumeration(const std::string& name) : datum(CoreData::Factory::latest()->Get<int>(name))
{
    Attach();
}

template <typename E>
Enumeration<E>::Enumeration(const std::shared_ptr<CoreData::Datum<int>>& handle) : datum(handle)
{
    Attach();
}

template <typename E>
void Enumeration<E>::Attach()
{
    // Captures the raw this pointer, which is why the destructor clears the handler: a later
    // change report would otherwise call into a freed object.
    datum->changed = [this](CoreData::Datum<int>&, const int& value) { OnDatumChanged(value); };
}

template <typename E>
Enumeration<E>::~Enumeration()
{
    if (datum->changed)
        datum->changed = nullptr;
}

template <typename E>
E Enumeration<E>::Read()
{
    return static_cast<E>(datum->Read());
}

template <typename E>
void Enumeration<E>::Write(E value)
{
    datum->Write(static_cast<int>(value));
}

template <typename E>
void Enumeration<E>::OnDatumChanged(int value)
{
    if (changed)
        changed(static_cast<E>(value));
}

template <typename E>
std::shared_ptr<Enumeration<E>> MakeEnumerationByName(const std::string& name)
{
    // Uses new rather than make_shared because the constructors are private and only these
    // functions are friends.
    return std::shared_ptr<Enumeration<E>>(new Enumeration<E>(name));
}

template <typename E>
std::shared_ptr<Enumeration<E>> MakeEnumerationFromDatum(const std::shared_ptr<CoreData::Datum<int>>& datum)
{
    return std::shared_ptr<Enumeration<E>>(new Enumeration<E>(datum));
}

#define COREDATA_DEFINE_ENUMERATION(Kind)                                                                    \
    template class Enumeration<Kind>;                                                                        \
    template std::shared_ptr<Enumeration<Kind>> MakeEnumerationByName<Kind>(const std::string&);             \
    template std::shared_ptr<Enumeration<Kind>> MakeEnumerationFromDatum<Kind>(                             \
        const std::shared_ptr<CoreData::Datum<int>>&);

COREDATA_ENUMERATION_KINDS(COREDATA_DEFINE_ENUMERATION)
