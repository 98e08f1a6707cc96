/*
 * Translates a received raw field through a table of ranges. The translated value is passed on to
 * the target mapped value in a field of the same width. Callers fill the table through AddRange
 * before frames arrive.
 */
#include "CAN/RangeMappedValue.h"

#include "CoreData/FatalError.h"

#include <boost/format.hpp>
#include <cstdint>

std::shared_ptr<RangeMappedValue> RangeMappedValue::Create(const std::shared_ptr<MappedValue>& target)
{
    return std::make_shared<RangeMappedValue>(target, true);
}

std::shared_ptr<RangeMappedValue> RangeMappedValue::CreateUnswapped(const std::shared_ptr<MappedValue>& target)
{
    return std::make_shared<RangeMappedValue>(target, false);
}

RangeMappedValue::RangeMappedValue(const std::shared_ptr<MappedValue>& target, bool byteSwapped)
    : MappedValue(target->GetSize(), byteSwapped), m_Target(target)
{
}

unsigned long& RangeMappedValue::AddRange(int low, int high)
{
    // operator[] inserts a zero entry for a new pair and returns the existing entry for a repeated
    // pair, so adding the same pair twice keeps one entry.
    return m_Ranges[Range(low, high)];
}

void RangeMappedValue::Assign(Bits& data, const timespec& time)
{
    const unsigned long raw = ExtractValue(data);
    // The raw value is cut to 32 bits and read as signed: raw 0xFFFFFFFF becomes -1, which lies in
    // a range (-5, 5).
    const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(raw));
    for (const auto& [range, translated] : m_Ranges) {
        if (range.first <= value && value <= range.second) {
            // The new field is as wide as this value, which was set to the target's width.
            Bits field(GetSize(), translated);
            m_Target->Assign(field, time);
            return;
        }
    }
    ReportFatalError(__FILE__, __LINE__, __PRETTY_FUNCTION__, boost::format("Range not found for value %1%") % raw);
}

void RangeMappedValue::Retrieve(Bits&)
{
    ReportFatalError(__FILE__, __LINE__, __PRETTY_FUNCTION__, "Does not support retrieval");
}
