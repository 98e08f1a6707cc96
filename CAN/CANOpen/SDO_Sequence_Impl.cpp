/*
 * Keeps the completion, running and re-run flags that concrete sequences drive, and wires trigger,
 * reset and timer callbacks through a weak token, so a callback that fires after the sequence is
 * gone does nothing. SetComplete(true) ends a run, signals completion and, when a trigger came
 * during the run, makes the sequence pending again.
 */
#include "CAN/CANOpen/SDO_Sequence_Impl.h"

#include <utility>

// m_Self holds a pointer to this object; callbacks keep only a weak reference to it, which expires
// with the sequence.
SDO_Sequence_Impl::SDO_Sequence_Impl() : m_Self(std::make_shared<SDO_Sequence_Impl*>(this)) {}

void SDO_Sequence_Impl::SetInitialComplete(bool complete)
{
    m_InitialComplete = complete;
    Reset();
}

void SDO_Sequence_Impl::Reset()
{
    OnReset();
    m_RerunRequested = false;
    m_Complete = m_InitialComplete;
}

bool SDO_Sequence_Impl::IsComplete()
{
    return m_Complete;
}

void SDO_Sequence_Impl::SetComplete(bool complete)
{
    m_Complete = complete;
    OnReset();
    if (!m_Complete)
        return;
    SetRunning(false);
    m_Completed(*this);
    // Checked again after the signal, since a completion handler may already have changed the
    // complete flag.
    if (m_RerunRequested && m_Complete) {
        m_RerunRequested = false;
        m_Complete = false;
    }
}

bool SDO_Sequence_Impl::IsRunning()
{
    return m_Running;
}

void SDO_Sequence_Impl::SetRunning(bool running)
{
    m_Running = running;
}

unsigned char SDO_Sequence_Impl::GetNodeId()
{
    return m_NodeId;
}

void SDO_Sequence_Impl::SetNodeId(unsigned char nodeId)
{
    m_NodeId = nodeId;
}

void SDO_Sequence_Impl::SetTrigger(std::shared_ptr<CoreData::Signal> trigger)
{
    m_Trigger = std::move(trigger);
    if (m_Trigger)
        m_Trigger->handler = [self = LifeToken()] {
            if (auto sequence = self.lock())
                (*sequence)->OnTrigger();
        };
}

void SDO_Sequence_Impl::SetResetSignal(std::shared_ptr<CoreData::Signal> reset)
{
    m_ResetSignal = std::move(reset);
    if (m_ResetSignal)
        m_ResetSignal->handler = [self = LifeToken()] {
            if (auto sequence = self.lock())
                (*sequence)->Reset();
        };
}

void SDO_Sequence_Impl::OnReset() {}

void SDO_Sequence_Impl::ArmTimeout(const std::shared_ptr<CoreData::ITimer>& timer)
{
    if (!timer)
        return;
    timer->handler = [self = LifeToken()](CoreData::ITimer&) {
        if (auto sequence = self.lock())
            (*sequence)->Timeout();
    };
    timer->SetEnabled(false);
    timer->SetEnabled(true);
}

void SDO_Sequence_Impl::OnTrigger()
{
    if (m_Complete)
        SetComplete(false);
    else if (m_Running)
        m_RerunRequested = true;
}
