/*
 * Maps a percentage item to and from a 0..1023 payload word. Assign scales a received raw value by
 * 1023/100 and writes it to the item. Retrieve packs the scaled item, held to range, or 0 while
 * "FullSystemActive" is false. The change hooks of both items call NotifyChanged, so a write to
 * either makes the field emit again.
 */
#include "CAN/AdjustableMappedValue.h"

#include "CAN/ValueFunctors.h"
#include "CoreData/Factory.h"
#include "kit/Log.h"

namespace {

int Scale(double value)
{
    // Example: 50 gives 50 * 1023 / 100 = 511.5, truncated to 511; 100 gives exactly 1023.
    return TruncateToInt(value * 1023.0 / 100.0);
}

} // namespace

AdjustableMappedValue::AdjustableMappedValue(const std::shared_ptr<CoreData::Datum<int>>& item, unsigned int width,
                                             bool byteSwapped)
    : MappedValue(width, byteSwapped), m_Item(item),
      m_FullSystemActive(CoreData::Factory::latest()->Get<bool>("FullSystemActive"))
{
    // Each hook replaces the single changed handler of its item.
    m_Item->changed = [this](CoreData::Datum<int>&, const int&) { NotifyChanged(); };
    m_FullSystemActive->changed = [this](CoreData::Datum<bool>&, const bool&) { NotifyChanged(); };
}

AdjustableMappedValue::~AdjustableMappedValue()
{
    // Clearing the hook keeps a later write to the item from calling into this destroyed field.
    m_Item->changed = nullptr;
}

void AdjustableMappedValue::Assign(Bits& data, const timespec&)
{
    m_Item->Write(Scale(static_cast<double>(ExtractValue(data))));
}

void AdjustableMappedValue::Retrieve(Bits& data)
{
    // While the system is inactive the word is 0 and the range check and its log are skipped.
    const int word = m_FullSystemActive->Read() ? PortWord() : 0;
    InsertValue(data, static_cast<unsigned long>(word));
}

int AdjustableMappedValue::PortWord()
{
    const int percent = m_Item->Read();
    const int word = Scale(percent);
    if (word >= 0 && word <= FullScale)
        return word;
    // Example: an item of 120 scales to 1227 and is held at 1023; an item of -5 scales to -51 and
    // is held at 0.
    const int held = word < 0 ? 0 : FullScale;
    // The flag is never reset, so only the first out-of-range value of this field is logged.
    if (!m_OutOfRangeLogged)
        kit::Log::Error("AdjustableMappedValue: output value %d %% is outside 0..100 %%; its port word is held at %d of %d",
                        percent, held, FullScale);
    m_OutOfRangeLogged = true;
    return held;
}
