/*
 * Maps a 32-bit field onto a text item that holds its decimal form. Received values are written
 * into the item as text, and sending parses that text back into a number. Writes to the item are
 * reported through NotifyChanged.
 */
#include "CAN/UnsignedIntToStringMappedValue.h"

#include <boost/lexical_cast.hpp>

UnsignedIntToStringMappedValue::UnsignedIntToStringMappedValue(
    const std::shared_ptr<CoreData::Datum<std::string>>& item, bool byteSwapped)
    : MappedValue(32, byteSwapped), m_Item(item)
{
    // This replaces the item's changed handler. The destructor clears it, so the item cannot call
    // back into a destroyed value.
    m_Item->changed = [this](CoreData::Datum<std::string>&, const std::string&) { NotifyChanged(); };
}

UnsignedIntToStringMappedValue::~UnsignedIntToStringMappedValue()
{
    m_Item->changed = nullptr;
}

void UnsignedIntToStringMappedValue::Assign(Bits& data, const timespec&)
{
    // For example, a field holding 1234 is written as "1234".
    m_Item->Write(std::to_string(ExtractValue(data)));
}

void UnsignedIntToStringMappedValue::Retrieve(Bits& data)
{
    InsertValue(data, boost::lexical_cast<unsigned int>(m_Item->Read()));
}
