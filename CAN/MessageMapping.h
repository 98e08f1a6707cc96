#pragma once

#include "CAN/CanMessage.h"
#include "CoreData/ITimer.h"

#include <boost/signals2/signal.hpp>
#include <memory>

// One CAN message, or one protocol role, of a bus. It is offered every frame read
// from its bus and decides by itself whether the frame concerns it; it sends by
// emitting m_Transmit, asks for a missing frame by emitting m_NoFrame, and ticks on
// the timer given to SetTimer.
class MessageMapping {
public:
    using FrameSignal = boost::signals2::signal<bool(const CanMessage&)>;

    MessageMapping();
    MessageMapping(const MessageMapping&) = delete;
    MessageMapping& operator=(const MessageMapping&) = delete;

    // One tick of m_Timer. A mapping that keeps this one must never get a timer: it
    // throws std::runtime_error "TimeOut() not implemented".
    virtual void TimeOut();
    virtual ~MessageMapping();
    // The frame this mapping sends. This one reports a fatal error and returns a new frame.
    virtual CanMessage CreateMessage();
    // A frame read from the bus.
    virtual void HandleMessage(const CanMessage& frame) = 0;
    // These two report a fatal error and return.
    virtual void Activate();
    virtual void Deactivate();

    // Keeps the timer, replacing any earlier one, and makes its expiries ticks of this
    // mapping (the timer's earlier handler is replaced).
    void SetTimer(std::shared_ptr<CoreData::ITimer> timer);

    std::shared_ptr<CoreData::ITimer> m_Timer;
    FrameSignal m_Transmit;
    FrameSignal m_NoFrame;

protected:
    // Lives exactly as long as this mapping; callbacks held by objects that may outlive
    // it (timers, signals of values) check it before they reach the mapping.
    std::weak_ptr<MessageMapping*> LifeToken() const { return m_Self; }

private:
    const std::shared_ptr<MessageMapping*> m_Self;
};
