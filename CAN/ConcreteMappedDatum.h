#pragma once

#include "CAN/MappedValue.h"
#include "CoreData/Datum.h"
#include "CoreData/Timestamped.h"

#include <memory>

// A payload field holding a data item's value as it is. The item handle must be one
// that nothing else uses for its own change handler: a write to the item makes the
// field emit m_Changed.
//
// int: always byte-swapped; a narrower field is not sign-extended when received, and
// a negative value goes out as its two's complement cut to the width.
// unsigned char: as int, byte-swapped (a field of 8 bits or less is not changed by it).
// bool: never byte-swapped; any raw value other than 0 is true, true goes out as 1.
// Timestamped<int>: as int, stamped with the frame's receive time (a pulse count).
template <typename T>
class ConcreteMappedDatum : public MappedValue {
public:
    static std::shared_ptr<ConcreteMappedDatum<T>> Create(const std::shared_ptr<CoreData::Datum<T>>& item,
                                                          unsigned int width);

    ConcreteMappedDatum(const std::shared_ptr<CoreData::Datum<T>>& item, unsigned int width);
    // Removes the change hook from the item.
    ~ConcreteMappedDatum() override;

    void Assign(Bits& data, const timespec& time) override;
    void Retrieve(Bits& data) override;

private:
    std::shared_ptr<CoreData::Datum<T>> m_Item;
};

extern template class ConcreteMappedDatum<int>;
extern template class ConcreteMappedDatum<unsigned char>;
extern template class ConcreteMappedDatum<bool>;
extern template class ConcreteMappedDatum<CoreData::Timestamped<int>>;
