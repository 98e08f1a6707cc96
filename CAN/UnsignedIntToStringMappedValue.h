#pragma once

#include "CAN/MappedValue.h"
#include "CoreData/Datum.h"

#include <memory>
#include <string>

// A 32-bit unsigned number held in a text item as its decimal text. A write to the
// item makes the field emit m_Changed; give it a handle nothing else uses for its
// change handler.
class UnsignedIntToStringMappedValue : public MappedValue {
public:
    UnsignedIntToStringMappedValue(const std::shared_ptr<CoreData::Datum<std::string>>& item, bool byteSwapped);
    ~UnsignedIntToStringMappedValue() override;

    void Assign(Bits& data, const timespec& time) override;
    // Throws boost::bad_lexical_cast when the text is no unsigned number.
    void Retrieve(Bits& data) override;

private:
    std::shared_ptr<CoreData::Datum<std::string>> m_Item;
};
