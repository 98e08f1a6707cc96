#pragma once

#include "CAN/MappedValue.h"

#include <map>
#include <memory>
#include <utility>

// A received field translated through a table of ranges before it reaches another
// mapped value, the target: the first range in (low, high) order that holds the raw
// value, compared as signed 32-bit numbers, gives the value the target receives. A raw
// value outside every range is reported as a fatal error and the target keeps its last
// value. Retrieval is refused (reported as a fatal error; no bits are appended).
class RangeMappedValue : public MappedValue {
public:
    using Range = std::pair<int, int>;

    // As wide as the target; byte-swapped.
    static std::shared_ptr<RangeMappedValue> Create(const std::shared_ptr<MappedValue>& target);
    // As wide as the target; not byte-swapped.
    static std::shared_ptr<RangeMappedValue> CreateUnswapped(const std::shared_ptr<MappedValue>& target);

    RangeMappedValue(const std::shared_ptr<MappedValue>& target, bool byteSwapped);

    // The table entry of the range, new ones holding 0; the caller stores the value
    // through the reference.
    unsigned long& AddRange(int low, int high);

    void Assign(Bits& data, const timespec& time) override;
    void Retrieve(Bits& data) override;

private:
    std::shared_ptr<MappedValue> m_Target;
    std::map<Range, unsigned long> m_Ranges;
};
