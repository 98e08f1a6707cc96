/*
 * Fills a fixed-width slot of a payload that carries no data. On receive it drops the slot's bits
 * unread through SkipBits; on send it appends the stored constant at that width.
 */
#include "CAN/NullMappedValue.h"

#include "CAN/SkipBits.h"

std::shared_ptr<NullMappedValue> NullMappedValue::Create(unsigned int width, unsigned long constant)
{
    return std::make_shared<NullMappedValue>(width, constant);
}

NullMappedValue::NullMappedValue(unsigned int width, unsigned long constant)
    : MappedValue(width, false), m_Constant(constant)
{
}

void NullMappedValue::Assign(Bits& data, const timespec&)
{
    // GetSize is the width given at construction. Dropping exactly that many bits leaves the next
    // field at the low end of the payload.
    SkipBits(data, GetSize(), "CAN/NullMappedValue.cpp", __LINE__, __PRETTY_FUNCTION__);
}

void NullMappedValue::Retrieve(Bits& data)
{
    InsertValue(data, m_Constant);
}

bool NullMappedValue::ReadsData() const
{
    return false;
}
