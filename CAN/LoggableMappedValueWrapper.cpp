/*
 * Logs each received value under a label, then lets the inner value, which has the same width and
 * byte order, take the same bits.
 */
#include "CAN/LoggableMappedValueWrapper.h"

#include "kit/Log.h"

LoggableMappedValueWrapper::LoggableMappedValueWrapper(const std::shared_ptr<MappedValue>& inner,
                                                       const std::string& label)
    : MappedValue(inner->GetSize(), inner->IsByteSwapped()), m_Inner(inner), m_Label(label)
{
}

void LoggableMappedValueWrapper::Assign(Bits& data, const timespec& time)
{
    // The copy keeps the bits unconsumed for the inner value, while the caller's data still moves
    // past the field.
    Bits copy(data);
    const unsigned long value = ExtractValue(data);
    kit::Log::Error("%s : %lu", m_Label.c_str(), value);
    m_Inner->Assign(copy, time);
}

void LoggableMappedValueWrapper::Retrieve(Bits&)
{
    kit::Log::Error("LoggableMappedValueWrapper::Retrieve not supported");
}
