/*
 * Splits one payload field into per-bit children. Assign extracts the whole value and gives each
 * child a one-bit Bits holding its bit. Retrieve asks each child for a bit and ORs it into place
 * before inserting the field. Children are kept in a map keyed by bit, so a second Add for the
 * same bit replaces the child there.
 */
#include "CAN/BitfieldMappedValue.h"

#include "CAN/ConcreteMappedDatum.h"
#include "CoreData/FatalError.h"

#include <string>
#include <utility>

BitfieldMappedValue::BitfieldMappedValue(unsigned int width, bool byteSwapped) : MappedValue(width, byteSwapped) {}

void BitfieldMappedValue::Add(unsigned int bit, std::shared_ptr<CoreData::Datum<bool>> item)
{
    if (bit >= GetSize()) {
        ReportFatalError(__FILE__, __LINE__, __PRETTY_FUNCTION__, "Invalid bit index: " + std::to_string(bit));
        return;
    }
    // A bool item is wrapped in a 1-bit ConcreteMappedDatum so it is handled like any other child.
    Attach(bit, ConcreteMappedDatum<bool>::Create(item, 1));
}

void BitfieldMappedValue::Add(unsigned int bit, std::shared_ptr<MappedValue> child)
{
    if (bit >= GetSize()) {
        ReportFatalError(__FILE__, __LINE__, __PRETTY_FUNCTION__, "Invalid bit index: " + std::to_string(bit));
        return;
    }
    Attach(bit, child);
}

void BitfieldMappedValue::Attach(unsigned int bit, const std::shared_ptr<MappedValue>& child)
{
    m_Children[bit] = child;
    // The scoped connection is kept so it is cut when this field is destroyed.
    m_ChildConnections.emplace_back(child->m_Changed.connect([this] { NotifyChanged(); }));
}

void BitfieldMappedValue::Assign(Bits& data, const timespec& time)
{
    const unsigned long value = ExtractValue(data);
    for (const auto& [bit, child] : m_Children) {
        // Example: for value 0b0101 the child of bit 2 gets a Bits holding 1 and the child of bit
        // 1 gets 0.
        Bits one(1, (value >> bit) & 1u);
        child->Assign(one, time);
    }
}

void BitfieldMappedValue::Retrieve(Bits& data)
{
    unsigned long value = 0;
    for (const auto& [bit, child] : m_Children) {
        Bits one;
        child->Retrieve(one);
        // A child that appends no bit leaves its field bit at 0.
        if (one.size() > 0 && one.test(0))
            value |= 1ul << bit;
    }
    InsertValue(data, value);
}
