#pragma once

#include "CAN/MappedValue.h"
#include "CoreData/Datum.h"

#include <memory>

// A percentage item sent as a port word on a 0 to 1023 scale (item × 1023 / 100,
// truncated, held to 0..1023), and 0 while the bool item "FullSystemActive" is false.
// A value outside 0..100 % is logged once per field. A received raw value is stored
// with the same factor (raw 100 stores 1023). Writes to either item make the field emit
// m_Changed; the item handle must be one that nothing else uses for its own change
// handler.
//
// "FullSystemActive" is read through a plain handle, whose value every handle of the
// name holds before any of them is told of a change: whichever field is told first and
// makes its message send, every field of every message already packs the new state.
class AdjustableMappedValue : public MappedValue {
public:
    static constexpr int FullScale = 1023;

    AdjustableMappedValue(const std::shared_ptr<CoreData::Datum<int>>& item, unsigned int width, bool byteSwapped);
    // Removes the change hook from the item.
    ~AdjustableMappedValue() override;

    void Assign(Bits& data, const timespec& time) override;
    void Retrieve(Bits& data) override;

private:
    // The item on the port scale, held to 0..FullScale.
    int PortWord();

    std::shared_ptr<CoreData::Datum<int>> m_Item;
    std::shared_ptr<CoreData::Datum<bool>> m_FullSystemActive;
    bool m_OutOfRangeLogged = false;
};
