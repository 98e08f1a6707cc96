#include "CAN/AdjustableMappedValue.h"

#include "CAN/ValueFunctors.h"

namespace {

int Scale(double value)
{
    return TruncateToInt(value * 1023.0 / 100.0);
}

} // namespace

AdjustableMappedValue::AdjustableMappedValue(const std::shared_ptr<CoreData::Datum<int>>& item, unsigned int width,
                                             bool byteSwapped)
    : MappedValue(width, byteSwapped), m_Item(item),
      m_FullSystemActive(CoreData::WriteCachedDatum<bool>::Get("FullSystemActive"))
{
    m_Item->changed = [this](CoreData::Datum<int>&, const int&) { NotifyChanged(); };
    m_FullSystemActive->changed = [this](CoreData::Datum<bool>&, const bool&) { NotifyChanged(); };
}

AdjustableMappedValue::~AdjustableMappedValue()
{
    m_Item->changed = nullptr;
}

void AdjustableMappedValue::Assign(Bits& data, const timespec&)
{
    m_Item->Write(Scale(static_cast<double>(ExtractValue(data))));
}

void AdjustableMappedValue::Retrieve(Bits& data)
{
    const int value = m_FullSystemActive->Read() ? Scale(m_Item->Read()) : 0;
    InsertValue(data, static_cast<unsigned long>(static_cast<long>(value)));
}
