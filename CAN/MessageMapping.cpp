/*
 * Default behaviour for message mappings: the hooks a subclass should override fail loudly, and
 * SetTimer routes timer expiries to TimeOut through a weak token.
 */
#include "CAN/MessageMapping.h"

#include "CoreData/FatalError.h"

#include <stdexcept>
#include <utility>

// Copies of LifeToken expire with this shared pointer, which lives exactly as long as the mapping.
MessageMapping::MessageMapping() : m_Self(std::make_shared<MessageMapping*>(this)) {}

MessageMapping::~MessageMapping() = default;

void MessageMapping::TimeOut()
{
    throw std::runtime_error("TimeOut() not implemented");
}

CanMessage MessageMapping::CreateMessage()
{
    ReportFatalError(__FILE__, __LINE__, __PRETTY_FUNCTION__, "MessageMapping::CreateMessage() not implemented");
    return CanMessage();
}

void MessageMapping::Activate()
{
    ReportFatalError(__FILE__, __LINE__, __PRETTY_FUNCTION__, "MessageMapping:Activate() not implemented");
}

void MessageMapping::Deactivate()
{
    ReportFatalError(__FILE__, __LINE__, __PRETTY_FUNCTION__, "MessageMapping:Deactivate() not implemented");
}

void MessageMapping::SetTimer(std::shared_ptr<CoreData::ITimer> timer)
{
    m_Timer = std::move(timer);
    if (!m_Timer)
        return;
    // If the timer outlives the mapping, the lock fails and the expiry does nothing.
    m_Timer->handler = [self = LifeToken()](CoreData::ITimer&) {
        if (auto mapping = self.lock())
            (*mapping)->TimeOut();
    };
}
