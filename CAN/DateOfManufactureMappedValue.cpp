/*
 * Formats a received 32-bit field as eight upper-case hex digits and cuts them into two, two and
 * four characters. Sending is not supported.
 */
#include "CAN/DateOfManufactureMappedValue.h"

#include "kit/Log.h"

#include <cstdio>

DateOfManufactureMappedValue::DateOfManufactureMappedValue(const std::shared_ptr<CoreData::Datum<std::string>>& item,
                                                           bool byteSwapped)
    : MappedValue(32, byteSwapped), m_Item(item)
{
}

void DateOfManufactureMappedValue::Assign(Bits& data, const timespec&)
{
    char digits[16];
    // Zero padding keeps eight digits, so 0x01022020 still yields 01/02/2020.
    std::snprintf(digits, sizeof digits, "%08lX", ExtractValue(data));
    const std::string text(digits);
    m_Item->Write(text.substr(0, 2) + "/" + text.substr(2, 2) + "/" + text.substr(4, 4));
}

void DateOfManufactureMappedValue::Retrieve(Bits&)
{
    kit::Log::Error("DateOfManufactureMappedValue::Retrieve - Not Supported!");
}
