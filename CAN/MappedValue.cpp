/*
 * Base for payload fields: it holds a width, byte order, activity flag and default, and converts
 * between a bit string and an unsigned long. ExtractValue takes a field off the low end of
 * received data, and InsertValue shifts data up to place a field at its low end. Subclasses build
 * Assign and Retrieve on these two. Activate, Deactivate and NotifyChanged each emit m_Changed.
 */
#include "CAN/MappedValue.h"

#include "CoreData/FatalError.h"

#include <cassert>

namespace {

// Reverses the ceil(width / 8) low bytes of the value; higher bytes are dropped.
unsigned long SwapBytes(unsigned long value, unsigned int width)
{
    unsigned long swapped = 0;
    // Width 16 turns 0x1234 into 0x3412; a width of 9 to 16 swaps two bytes.
    for (unsigned int byte = 0; byte < (width + 7) / 8; ++byte) {
        swapped = (swapped << 8) | (value & 0xFFu);
        value >>= 8;
    }
    return swapped;
}

} // namespace

MappedValue::MappedValue(unsigned int width, bool byteSwapped)
    : m_ByteSwapped(byteSwapped), m_SizeMask(Bits(width).set())
{
}

MappedValue::~MappedValue() = default;

unsigned int MappedValue::GetSize() const
{
    return static_cast<unsigned int>(m_SizeMask.size());
}

bool MappedValue::ReadsData() const
{
    return true;
}

bool MappedValue::IsByteSwapped() const
{
    return m_ByteSwapped;
}

void MappedValue::Activate()
{
    m_Active = true;
    m_Changed();
}

void MappedValue::Deactivate()
{
    m_Active = false;
    m_Changed();
}

void MappedValue::SetDefault(unsigned long value)
{
    m_Default = value;
}

void MappedValue::NotifyChanged()
{
    m_Changed();
}

unsigned long MappedValue::Mask() const
{
    const unsigned int width = GetSize();
    // A 32-bit field never shifts 1ul by 32, which is undefined where unsigned long has 32 bits.
    return width >= 32 ? 0xFFFFFFFFul : (1ul << width) - 1;
}

unsigned long MappedValue::ExtractValue(Bits& data)
{
    const unsigned int width = GetSize();
    assert(data.size() >= m_SizeMask.size());
    if (data.size() < width) {
        // A mapping whose fields are wider than its payload: the missing high bits
        // read as 0.
        ReportFatalError(__FILE__, __LINE__, __PRETTY_FUNCTION__, "data.size() >= m_SizeMask.size()");
        data.resize(width);
    }

    unsigned long value = 0;
    if (m_Active) {
        for (unsigned int bit = 0; bit < width; ++bit)
            if (data.test(bit))
                value |= 1ul << bit;
    } else {
        // The received bits are ignored but still consumed below.
        value = m_Default & Mask();
    }
    if (m_ByteSwapped)
        value = SwapBytes(value, width);

    // With 16 bits of data and width 4, the 12 high bits become bits 0 to 11.
    data >>= width;
    data.resize(data.size() - width);
    return value;
}

void MappedValue::InsertValue(Bits& data, unsigned long value)
{
    const unsigned int width = GetSize();
    if (width == 0)
        return;
    // Growing before the shift keeps the old top bits; the freed low bits take the field.
    data.resize(data.size() + width);
    data <<= width;
    if (!m_Active)
        value = m_Default;
    if (m_ByteSwapped)
        value = SwapBytes(value, width);
    value &= Mask();
    for (unsigned int bit = 0; bit < width; ++bit)
        if (value & (1ul << bit))
            data.set(bit);
}
