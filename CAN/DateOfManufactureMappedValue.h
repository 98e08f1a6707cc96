#pragma once

#include "CAN/MappedValue.h"
#include "CoreData/Datum.h"

#include <memory>
#include <string>

// A device's date of manufacture, stored as hex digits that read as the date
// (0x12252019 is 12/25/2019), into a text item as MM/DD/YYYY. The digits are taken
// as they are. Receive only.
class DateOfManufactureMappedValue : public MappedValue {
public:
    DateOfManufactureMappedValue(const std::shared_ptr<CoreData::Datum<std::string>>& item, bool byteSwapped);

    void Assign(Bits& data, const timespec& time) override;
    // Logs that it is not supported and appends nothing.
    void Retrieve(Bits& data) override;

private:
    std::shared_ptr<CoreData::Datum<std::string>> m_Item;
};
