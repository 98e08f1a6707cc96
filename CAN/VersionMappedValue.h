#pragma once

#include "CAN/MappedValue.h"
#include "CoreData/Datum.h"

#include <memory>
#include <string>

// A version number into a text item as upper-case hex digits (at least two) with a
// dot after the first: 0x12 is 1.2, 0x05 is 0.5, 0x1A3 is 1.A3. Receive only.
class VersionMappedValue : public MappedValue {
public:
    VersionMappedValue(const std::shared_ptr<CoreData::Datum<std::string>>& item, unsigned int width);

    void Assign(Bits& data, const timespec& time) override;
    // Throws std::runtime_error.
    void Retrieve(Bits& data) override;

private:
    std::shared_ptr<CoreData::Datum<std::string>> m_Item;
};
