/*
 * A fixed field: its received bits are skipped unread, and on send the constant is appended in the
 * chosen byte order.
 */
#include "CAN/MappedConstant.h"

#include "CAN/SkipBits.h"

std::shared_ptr<MappedConstant> MappedConstant::Create(unsigned int width, unsigned long constant)
{
    return std::make_shared<MappedConstant>(width, constant, true);
}

std::shared_ptr<MappedConstant> MappedConstant::CreateUnswapped(unsigned int width, unsigned long constant)
{
    return std::make_shared<MappedConstant>(width, constant, false);
}

MappedConstant::MappedConstant(unsigned int width, unsigned long constant, bool byteSwapped)
    : MappedValue(width, byteSwapped), m_Constant(constant)
{
}

void MappedConstant::Assign(Bits& data, const timespec&)
{
    // Drops the field's width off the data, so the following fields still start at the right bit.
    SkipBits(data, GetSize(), "CAN/MappedConstant.cpp", __LINE__, __PRETTY_FUNCTION__);
}

void MappedConstant::Retrieve(Bits& data)
{
    // InsertValue swaps and masks the constant, and sends the default while inactive.
    InsertValue(data, m_Constant);
}

bool MappedConstant::ReadsData() const
{
    return false;
}
