/*
 * Wraps another mapped value and limits how often it receives values, using a repeating timer.
 * Assign either passes the payload straight through and starts the timer, or saves it and marks it
 * pending. OnTimer delivers the saved payload, or stops the timer when nothing is pending.
 */
#include "CAN/ThrottleMappedValueWrapper.h"

ThrottleMappedValueWrapper::ThrottleMappedValueWrapper(const std::shared_ptr<MappedValue>& inner,
                                                       const std::shared_ptr<CoreData::ITimer>& timer)
    : MappedValue(inner->GetSize(), inner->IsByteSwapped()), m_Inner(inner), m_Timer(timer)
{
    m_Timer->SetRepeating(true);
    m_Timer->SetEnabled(false);
    // The handler captures this. The destructor clears it, so a later timer firing cannot reach a
    // destroyed wrapper.
    m_Timer->handler = [this](CoreData::ITimer&) { OnTimer(); };
}

ThrottleMappedValueWrapper::~ThrottleMappedValueWrapper()
{
    m_Timer->handler = nullptr;
}

void ThrottleMappedValueWrapper::Assign(Bits& data, const timespec& time)
{
    // The payload and time are saved on every call, so a pending delivery always uses the newest
    // payload of the interval.
    m_SavedPayload = data;
    m_SavedTime = time;
    if (m_Timer->IsEnabled()) {
        const unsigned long value = ExtractValue(data);
        // Only a value that differs from the last one marks a payload pending. For example, last 7
        // and new 7 leaves m_Pending unchanged but still refreshes the saved payload.
        if (value != m_LastValue) {
            m_LastValue = value;
            m_Pending = true;
        }
    } else {
        m_Timer->SetEnabled(true);
        m_Inner->Assign(data, time);
        // The inner Assign takes data by non-const reference, so the value is read from a copy of
        // the saved payload instead.
        Bits saved(m_SavedPayload);
        m_LastValue = ExtractValue(saved);
    }
}

void ThrottleMappedValueWrapper::Retrieve(Bits& data)
{
    m_Inner->Retrieve(data);
}

void ThrottleMappedValueWrapper::OnTimer()
{
    if (m_Pending) {
        Bits payload(m_SavedPayload);
        m_Inner->Assign(payload, m_SavedTime);
        m_Pending = false;
    } else {
        // An interval with nothing pending disables the timer, so the next Assign goes straight
        // through again.
        m_Timer->SetEnabled(false);
    }
}
