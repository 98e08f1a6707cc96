#pragma once

#include "CAN/MappedValue.h"
#include "CoreData/ITimer.h"

#include <memory>

// Passes received values on to another mapped value at a limited rate: the first
// change goes through at once and starts the timer; later changes within a timer
// interval are folded into one, delivered with the interval's latest payload when it
// ends. An interval without a change stops the timer. Sending is the inner value's.
class ThrottleMappedValueWrapper : public MappedValue {
public:
    // Makes the timer repeating, disables it and takes its handler; the interval is
    // the caller's.
    ThrottleMappedValueWrapper(const std::shared_ptr<MappedValue>& inner, const std::shared_ptr<CoreData::ITimer>& timer);
    ~ThrottleMappedValueWrapper() override;

    void Assign(Bits& data, const timespec& time) override;
    void Retrieve(Bits& data) override;

    void OnTimer();

private:
    std::shared_ptr<MappedValue> m_Inner;
    std::shared_ptr<CoreData::ITimer> m_Timer;
    unsigned long m_LastValue = 0;
    bool m_Pending = false;
    Bits m_SavedPayload;
    timespec m_SavedTime{0, 0};
};
