/*
 * Maps an 8-bit field to a one-character text item, and rejects codes above HighestCode on
 * receive.
 */
#include "CAN/CharacterMappedValue.h"

#include "kit/Log.h"

#include <boost/lexical_cast.hpp>

namespace {

const unsigned long HighestCode = 126;

} // namespace

CharacterMappedValue::CharacterMappedValue(const std::shared_ptr<CoreData::Datum<std::string>>& item)
    : MappedValue(8, false), m_Item(item)
{
    // Overwrites any change handler the item already had; the destructor sets it back to null so
    // the item never calls into a destroyed field.
    m_Item->changed = [this](CoreData::Datum<std::string>&, const std::string&) { NotifyChanged(); };
}

CharacterMappedValue::~CharacterMappedValue()
{
    m_Item->changed = nullptr;
}

void CharacterMappedValue::Assign(Bits& data, const timespec&)
{
    const unsigned long raw = ExtractValue(data);
    if (raw > HighestCode) {
        kit::Log::Error("CharacterMappedValue not in acceptable range: %u", static_cast<unsigned>(raw));
        return;
    }
    m_Item->Write(std::string(1, static_cast<char>(raw)));
}

void CharacterMappedValue::Retrieve(Bits& data)
{
    const char character = boost::lexical_cast<char>(m_Item->Read());
    InsertValue(data, static_cast<unsigned char>(character));
}
