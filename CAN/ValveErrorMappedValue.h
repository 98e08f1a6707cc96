#pragma once

#include "CAN/MappedValue.h"
#include "CoreData/Datum.h"

#include <memory>

// A valve's error code in 8 bits: any code but 0 sets the bool item; 0 leaves it, so
// the flag stays set until something else clears it. Receive only.
class ValveErrorMappedValue : public MappedValue {
public:
    explicit ValveErrorMappedValue(const std::shared_ptr<CoreData::Datum<bool>>& item);

    void Assign(Bits& data, const timespec& time) override;
    // Throws std::runtime_error.
    void Retrieve(Bits& data) override;

private:
    std::shared_ptr<CoreData::Datum<bool>> m_Item;
};
