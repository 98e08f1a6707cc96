/*
 * Converts between a raw field value and the item's type through overloads picked by a null
 * pointer of type T, and chooses byte swapping per type through SwapsBytes. Assign decodes the
 * extracted bits and writes the item; Retrieve encodes the item's value and appends it. The
 * constructor hooks the item's change handler to NotifyChanged and the destructor removes it. Only
 * the four types instantiated at the end are built; for any other T the undefined generic
 * SwapsBytes fails to link.
 */
#include "CAN/ConcreteMappedDatum.h"

#include <cstdint>

namespace {

template <typename T>
bool SwapsBytes();
template <>
bool SwapsBytes<int>() { return true; }
template <>
bool SwapsBytes<unsigned char>() { return true; }
template <>
bool SwapsBytes<bool>() { return false; }
template <>
bool SwapsBytes<CoreData::Timestamped<int>>() { return true; }

// Only the low 32 bits are kept, with no sign extension: a 16-bit field holding 0xFFFF gives
// 65535, not -1.
int FromRaw(unsigned long raw, const timespec&, int*) { return static_cast<int>(static_cast<std::uint32_t>(raw)); }
unsigned char FromRaw(unsigned long raw, const timespec&, unsigned char*) { return static_cast<unsigned char>(raw); }
bool FromRaw(unsigned long raw, const timespec&, bool*) { return raw != 0; }
CoreData::Timestamped<int> FromRaw(unsigned long raw, const timespec& time, CoreData::Timestamped<int>*)
{
    return {FromRaw(raw, time, static_cast<int*>(nullptr)), time};
}

// Going through long makes a negative int set all high bits, so -1 reaches InsertValue as all
// ones.
unsigned long ToRaw(int value) { return static_cast<unsigned long>(static_cast<long>(value)); }
unsigned long ToRaw(unsigned char value) { return value; }
unsigned long ToRaw(bool value) { return value ? 1 : 0; }
unsigned long ToRaw(const CoreData::Timestamped<int>& value) { return ToRaw(value.value); }

} // namespace

template <typename T>
std::shared_ptr<ConcreteMappedDatum<T>> ConcreteMappedDatum<T>::Create(const std::shared_ptr<CoreData::Datum<T>>& item,
                                                                       unsigned int width)
{
    return std::make_shared<ConcreteMappedDatum<T>>(item, width);
}

template <typename T>
ConcreteMappedDatum<T>::ConcreteMappedDatum(const std::shared_ptr<CoreData::Datum<T>>& item, unsigned int width)
    : MappedValue(width, SwapsBytes<T>()), m_Item(item)
{
    m_Item->changed = [this](CoreData::Datum<T>&, const T&) { NotifyChanged(); };
}

template <typename T>
ConcreteMappedDatum<T>::~ConcreteMappedDatum()
{
    m_Item->changed = nullptr;
}

template <typename T>
void ConcreteMappedDatum<T>::Assign(Bits& data, const timespec& time)
{
    m_Item->Write(FromRaw(ExtractValue(data), time, static_cast<T*>(nullptr)));
}

template <typename T>
void ConcreteMappedDatum<T>::Retrieve(Bits& data)
{
    InsertValue(data, ToRaw(m_Item->Read()));
}

template class ConcreteMappedDatum<int>;
template class ConcreteMappedDatum<unsigned char>;
template class ConcreteMappedDatum<bool>;
template class ConcreteMappedDatum<CoreData::Timestamped<int>>;
