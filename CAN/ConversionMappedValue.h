#pragma once

#include "CAN/MappedValue.h"
#include "CoreData/Datum.h"

#include <functional>
#include <memory>

// A payload field that converts between its raw value and a data item of type T
// (double or int): the item receives offset + assign(raw) and the field carries
// retrieve(item − offset). A converted value that does not fit the field is cut to
// the field's low bits; conversions to int truncate toward zero and clamp to the
// range of int. The item handle must be one that nothing else uses for its own
// change handler: a write to the item makes the field emit m_Changed.
template <typename T>
class ConversionMappedValue : public MappedValue {
public:
    using AssignConverter = std::function<double(int)>;
    using RetrieveConverter = std::function<int(double)>;

    // raw × scale in, v / scale out (truncated).
    static std::shared_ptr<ConversionMappedValue<T>> CreateScaled(const std::shared_ptr<CoreData::Datum<T>>& item,
                                                                  unsigned int width, bool byteSwapped, double scale);
    // As CreateScaled, both directions taken to the nearest integer (int only).
    static std::shared_ptr<ConversionMappedValue<T>> CreateRounded(const std::shared_ptr<CoreData::Datum<T>>& item,
                                                                   unsigned int width, bool byteSwapped, double scale);
    // A period in microseconds in the field, a frequency in hertz in the item (int only).
    // 0 gives 0 in both directions.
    static std::shared_ptr<ConversionMappedValue<T>> CreateFrequency(const std::shared_ptr<CoreData::Datum<T>>& item,
                                                                     unsigned int width, bool byteSwapped);
    // A percentage of the backlight step table in the field, a step index in the item
    // (int only). Mode 1 sends 0 % for index 0 (and for negative indexes); the other
    // modes never send less than 5 %.
    static std::shared_ptr<ConversionMappedValue<T>> CreateBrightnessSteps(const std::shared_ptr<CoreData::Datum<T>>& item,
                                                                           unsigned int width, int mode);

    ConversionMappedValue(const std::shared_ptr<CoreData::Datum<T>>& item, unsigned int width, bool byteSwapped,
                          AssignConverter assign, RetrieveConverter retrieve);
    // Removes the change hook from the item.
    ~ConversionMappedValue() override;

    void Assign(Bits& data, const timespec& time) override;
    void Retrieve(Bits& data) override;

private:
    std::shared_ptr<CoreData::Datum<T>> m_Item;
    T m_Offset;
    AssignConverter m_AssignConverter;
    RetrieveConverter m_RetrieveConverter;
};

template <>
std::shared_ptr<ConversionMappedValue<int>> ConversionMappedValue<int>::CreateRounded(
    const std::shared_ptr<CoreData::Datum<int>>& item, unsigned int width, bool byteSwapped, double scale);
template <>
std::shared_ptr<ConversionMappedValue<int>> ConversionMappedValue<int>::CreateFrequency(
    const std::shared_ptr<CoreData::Datum<int>>& item, unsigned int width, bool byteSwapped);
template <>
std::shared_ptr<ConversionMappedValue<int>> ConversionMappedValue<int>::CreateBrightnessSteps(
    const std::shared_ptr<CoreData::Datum<int>>& item, unsigned int width, int mode);

extern template class ConversionMappedValue<double>;
extern template class ConversionMappedValue<int>;
