/*
 * Sets a bool flag item when an 8-bit valve error field arrives nonzero. Sending throws.
 */
#include "CAN/ValveErrorMappedValue.h"

#include <stdexcept>

ValveErrorMappedValue::ValveErrorMappedValue(const std::shared_ptr<CoreData::Datum<bool>>& item)
    : MappedValue(8, false), m_Item(item)
{
}

void ValveErrorMappedValue::Assign(Bits& data, const timespec&)
{
    // For example, code 0x03 writes true. Nothing in this value ever writes false.
    if (ExtractValue(data) != 0)
        m_Item->Write(true);
}

void ValveErrorMappedValue::Retrieve(Bits&)
{
    throw std::runtime_error("ValveErrorMappedValue retrieval not supported");
}
