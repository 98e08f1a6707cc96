#pragma once

#include "CAN/MappedValue.h"
#include "CoreData/Signal.h"

#include <functional>
#include <memory>

// A payload field bound to two functions of the caller instead of a data item. Never
// byte-swapped. A direction without its function throws std::runtime_error
// ("Assignment not bound" or "Retrieval not bound") before any bit is consumed.
class BindableMappedValue : public MappedValue {
public:
    using AssignFunction = std::function<void(unsigned long, const timespec&)>;
    using RetrieveFunction = std::function<unsigned long()>;

    // Received values go to the function, with the frame's time.
    static std::shared_ptr<BindableMappedValue> Create(unsigned int width, AssignFunction assign);
    // Sent values come from the function; the trigger's handler is replaced so that
    // emitting it makes this field emit m_Changed.
    static std::shared_ptr<BindableMappedValue> CreateRetrieving(unsigned int width, RetrieveFunction retrieve,
                                                                 const std::shared_ptr<CoreData::Signal>& trigger);

    BindableMappedValue(unsigned int width, AssignFunction assign, RetrieveFunction retrieve,
                        std::shared_ptr<CoreData::Signal> trigger);

    void Assign(Bits& data, const timespec& time) override;
    void Retrieve(Bits& data) override;

private:
    AssignFunction m_Assign;
    RetrieveFunction m_Retrieve;
    std::shared_ptr<CoreData::Signal> m_Trigger;
};
