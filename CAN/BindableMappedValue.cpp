/*
 * Makes a payload field from caller functions. Create binds only the receive direction.
 * CreateRetrieving binds only the send direction, plus an optional trigger signal whose handler
 * makes the field emit a change. Using the unbound direction throws.
 */
#include "CAN/BindableMappedValue.h"

#include "CoreData/FatalError.h"

#include <utility>

std::shared_ptr<BindableMappedValue> BindableMappedValue::Create(unsigned int width, AssignFunction assign)
{
    // The empty RetrieveFunction makes any Retrieve of this field throw.
    return std::make_shared<BindableMappedValue>(width, std::move(assign), RetrieveFunction(), nullptr);
}

std::shared_ptr<BindableMappedValue> BindableMappedValue::CreateRetrieving(unsigned int width, RetrieveFunction retrieve,
                                                                           const std::shared_ptr<CoreData::Signal>& trigger)
{
    auto value = std::make_shared<BindableMappedValue>(width, AssignFunction(), std::move(retrieve), trigger);
    if (trigger)
        // The trigger is shared; it reaches the field only while the field lives.
        trigger->handler = [weak = std::weak_ptr<BindableMappedValue>(value)] {
            if (auto self = weak.lock())
                self->NotifyChanged();
        };
    return value;
}

BindableMappedValue::BindableMappedValue(unsigned int width, AssignFunction assign, RetrieveFunction retrieve,
                                         std::shared_ptr<CoreData::Signal> trigger)
    : MappedValue(width, false), m_Assign(std::move(assign)), m_Retrieve(std::move(retrieve)),
      m_Trigger(std::move(trigger))
{
}

void BindableMappedValue::Assign(Bits& data, const timespec& time)
{
    if (!m_Assign)
        ThrowRuntimeError(__FILE__, __LINE__, __PRETTY_FUNCTION__, "Assignment not bound");
    // The raw extracted value goes to the function unscaled, together with the frame's time.
    m_Assign(ExtractValue(data), time);
}

void BindableMappedValue::Retrieve(Bits& data)
{
    if (!m_Retrieve)
        ThrowRuntimeError(__FILE__, __LINE__, __PRETTY_FUNCTION__, "Retrieval not bound");
    InsertValue(data, m_Retrieve());
}
