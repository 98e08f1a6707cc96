/*
 * Pairs a MappedValue with two converter functions. Assign takes the extracted bits as a 32-bit
 * int, runs the assign converter, adds m_Offset and stores the result in the item, truncated for
 * int items. Retrieve subtracts m_Offset, runs the retrieve converter and appends the result. The
 * factories supply scaling functors or the local frequency and brightness conversions; the
 * int-only ones are specializations of ConversionMappedValue<int>. The constructor hooks the
 * item's change handler and the destructor clears it.
 */
#include "CAN/ConversionMappedValue.h"

#include "CAN/ValueFunctors.h"

#include <cstdint>
#include <utility>

namespace {

double ToItem(double value, double*) { return value; }
int ToItem(double value, int*) { return TruncateToInt(value); }

// Period in microseconds to frequency in hertz and back: one formula both ways.
double PeriodToFrequency(int raw)
{
    // Example: 2000 µs gives 1000000 / 2000 = 500 Hz, and 3 µs gives 333333.33, truncated to
    // 333333. A period of 0 would divide by zero, so it maps to 0.
    if (raw == 0)
        return 0;
    return TruncateToInt(1000000.0 / raw);
}

int FrequencyToPeriod(double value)
{
    const int frequency = TruncateToInt(value);
    // The frequency is truncated first, so 0.9 Hz counts as 0 and sends a period of 0.
    if (frequency == 0)
        return 0;
    return TruncateToInt((1.0 / frequency) / 0.000001);
}

// Backlight percentages by step index.
const int BrightnessSteps[] = {0, 5, 10, 13, 18, 24, 32, 42, 56, 75, 100};
const int LastBrightnessStep = 10;

double PercentageToStep(int raw)
{
    for (int index = 0; index <= LastBrightnessStep; ++index)
        if (BrightnessSteps[index] == raw)
            return index;
    // A percentage not in the table, such as 30, is passed on unchanged as the step index; 24
    // gives step 5.
    return raw;
}

int StepToPercentage(double value, int mode)
{
    const int index = TruncateToInt(value);
    // Any index above 10 sends 100 %. Below that, mode 1 maps 0 and negatives to 0 % and index 4
    // to 18 %, while other modes raise 0 and negatives to step 1, 5 %.
    if (index > LastBrightnessStep)
        return BrightnessSteps[LastBrightnessStep];
    if (mode == 1)
        return index < 0 ? 0 : BrightnessSteps[index];
    return index < 1 ? BrightnessSteps[1] : BrightnessSteps[index];
}

} // namespace

template <typename T>
ConversionMappedValue<T>::ConversionMappedValue(const std::shared_ptr<CoreData::Datum<T>>& item, unsigned int width,
                                                bool byteSwapped, AssignConverter assign, RetrieveConverter retrieve)
    : MappedValue(width, byteSwapped), m_Item(item), m_Offset(0), m_AssignConverter(std::move(assign)),
      m_RetrieveConverter(std::move(retrieve))
{
    m_Item->changed = [this](CoreData::Datum<T>&, const T&) { NotifyChanged(); };
}

template <typename T>
ConversionMappedValue<T>::~ConversionMappedValue()
{
    m_Item->changed = nullptr;
}

template <typename T>
std::shared_ptr<ConversionMappedValue<T>> ConversionMappedValue<T>::CreateScaled(
    const std::shared_ptr<CoreData::Datum<T>>& item, unsigned int width, bool byteSwapped, double scale)
{
    return std::make_shared<ConversionMappedValue<T>>(item, width, byteSwapped, AssignValueFunctor(scale),
                                                      RetrieveValueFunctor(scale));
}

template <>
std::shared_ptr<ConversionMappedValue<int>> ConversionMappedValue<int>::CreateRounded(
    const std::shared_ptr<CoreData::Datum<int>>& item, unsigned int width, bool byteSwapped, double scale)
{
    return std::make_shared<ConversionMappedValue<int>>(item, width, byteSwapped, RoundingAssignValueFunctor(scale),
                                                        RoundingRetrieveValueFunctor(scale));
}

template <>
std::shared_ptr<ConversionMappedValue<int>> ConversionMappedValue<int>::CreateFrequency(
    const std::shared_ptr<CoreData::Datum<int>>& item, unsigned int width, bool byteSwapped)
{
    return std::make_shared<ConversionMappedValue<int>>(item, width, byteSwapped, PeriodToFrequency, FrequencyToPeriod);
}

template <>
std::shared_ptr<ConversionMappedValue<int>> ConversionMappedValue<int>::CreateBrightnessSteps(
    const std::shared_ptr<CoreData::Datum<int>>& item, unsigned int width, int mode)
{
    return std::make_shared<ConversionMappedValue<int>>(item, width, false, PercentageToStep,
                                                        [mode](double value) { return StepToPercentage(value, mode); });
}

template <typename T>
void ConversionMappedValue<T>::Assign(Bits& data, const timespec&)
{
    // Going through uint32_t keeps 32 bits, so a full 32-bit field of 0xFFFFFFFF reaches the
    // converter as -1.
    const int raw = static_cast<int>(static_cast<std::uint32_t>(ExtractValue(data)));
    const double converted = m_AssignConverter(raw);
    m_Item->Write(ToItem(m_Offset + converted, static_cast<T*>(nullptr)));
}

template <typename T>
void ConversionMappedValue<T>::Retrieve(Bits& data)
{
    const double value = static_cast<double>(m_Item->Read() - m_Offset);
    InsertValue(data, static_cast<unsigned long>(static_cast<long>(m_RetrieveConverter(value))));
}

template class ConversionMappedValue<double>;
template class ConversionMappedValue<int>;
