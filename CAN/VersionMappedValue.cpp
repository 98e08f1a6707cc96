/*
 * Formats a received version field as hex text with a dot after the first digit and writes it into
 * a text item. Sending throws.
 */
#include "CAN/VersionMappedValue.h"

#include <cstdio>
#include <stdexcept>

VersionMappedValue::VersionMappedValue(const std::shared_ptr<CoreData::Datum<std::string>>& item, unsigned int width)
    : MappedValue(width, false), m_Item(item)
{
}

void VersionMappedValue::Assign(Bits& data, const timespec&)
{
    char digits[24];
    // "%02lX" pads to at least two digits, so a character always follows the dot. 24 bytes hold
    // any unsigned long in hex.
    std::snprintf(digits, sizeof digits, "%02lX", ExtractValue(data));
    std::string text(digits);
    text.insert(1, ".");
    m_Item->Write(text);
}

void VersionMappedValue::Retrieve(Bits&)
{
    throw std::runtime_error("Version mapped value retrieval not supported");
}
