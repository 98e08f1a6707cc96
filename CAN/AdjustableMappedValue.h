#pragma once

#include "CAN/MappedValue.h"
#include "CoreData/Datum.h"
#include "CoreData/WriteCachedDatum.h"

#include <memory>

// A percentage item sent on a 0 to 1023 scale (item × 1023 / 100, truncated), and 0
// while the bool item "FullSystemActive" is false. A received raw value is stored with
// the same factor (raw 100 stores 1023). Writes to either item make the field emit
// m_Changed; the item handle must be one that nothing else uses for its own change
// handler.
class AdjustableMappedValue : public MappedValue {
public:
    AdjustableMappedValue(const std::shared_ptr<CoreData::Datum<int>>& item, unsigned int width, bool byteSwapped);
    // Removes the change hook from the item.
    ~AdjustableMappedValue() override;

    void Assign(Bits& data, const timespec& time) override;
    void Retrieve(Bits& data) override;

private:
    std::shared_ptr<CoreData::Datum<int>> m_Item;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_FullSystemActive;
};
