#pragma once

#include "CAN/MappedValue.h"
#include "CoreData/Datum.h"

#include <memory>
#include <string>

// One character code (0 to 126, control characters included) in 8 bits, held in a
// text item as a text of that one character. A write to the item makes the field
// emit m_Changed; give it a handle nothing else uses for its change handler.
class CharacterMappedValue : public MappedValue {
public:
    explicit CharacterMappedValue(const std::shared_ptr<CoreData::Datum<std::string>>& item);
    ~CharacterMappedValue() override;

    // A code above 126 is logged and leaves the item as it is.
    void Assign(Bits& data, const timespec& time) override;
    // Throws boost::bad_lexical_cast unless the text is exactly one character.
    void Retrieve(Bits& data) override;

private:
    std::shared_ptr<CoreData::Datum<std::string>> m_Item;
};
