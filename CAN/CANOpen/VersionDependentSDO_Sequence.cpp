/*
 * Wraps another SDO sequence so that it takes part only for a range of firmware versions. The
 * constructor ties the inner sequence's completion and failure signals to this object's own. Every
 * operation except IsComplete goes straight to the inner sequence, which keeps all the state.
 * IsComplete reads the firmware version from the mapping's registered device on each call, so a
 * later change to the record changes the answer without rebuilding the sequence.
 */
#include "CAN/CANOpen/VersionDependentSDO_Sequence.h"

#include "CAN/CANOpen/CANOpenMapping.h"
#include "CoreData/RegisteredDevices/GenericDevice.h"

#include <utility>

VersionDependentSDO_Sequence::VersionDependentSDO_Sequence(std::shared_ptr<SDO_Sequence> inner, CANOpenMapping& mapping,
                                                           unsigned minimum, unsigned maximum)
    : m_Inner(std::move(inner)), m_Mapping(mapping), m_Minimum(minimum), m_Maximum(maximum)
{
    // m_Inner is dereferenced here, so it must not be null. Listeners receive the wrapper, not the
    // inner sequence. The scoped connections end when this object is destroyed, so an inner
    // sequence that outlives it no longer calls into it.
    m_InnerCompleted = m_Inner->m_Completed.connect([this](const SDO_Sequence&) { m_Completed(*this); });
    m_InnerFailed = m_Inner->m_Failed.connect(
        [this](const SDO_Sequence&, const SDO_Failure& failure) { m_Failed(*this, failure); });
}

bool VersionDependentSDO_Sequence::IsComplete()
{
    const auto version = static_cast<unsigned>(CoreData::GenericDevice(m_Mapping.GetRegisteredDevice()).GetFirmwareVersion());
    // Both bounds are inclusive: with minimum 3 and maximum 5, version 2 or 6 counts as complete,
    // while 3, 4 or 5 defers to the inner sequence.
    if (version < m_Minimum || version > m_Maximum)
        return true;
    return m_Inner->IsComplete();
}

void VersionDependentSDO_Sequence::HandleResponse(const CanMessage& frame)
{
    m_Inner->HandleResponse(frame);
}

void VersionDependentSDO_Sequence::Start(Sender sender, std::shared_ptr<CoreData::ITimer> timeout)
{
    m_Inner->Start(std::move(sender), std::move(timeout));
}

void VersionDependentSDO_Sequence::Send(Sender sender)
{
    m_Inner->Send(std::move(sender));
}

void VersionDependentSDO_Sequence::SetInitialComplete(bool complete)
{
    m_Inner->SetInitialComplete(complete);
}

void VersionDependentSDO_Sequence::Reset()
{
    m_Inner->Reset();
}

void VersionDependentSDO_Sequence::SetComplete(bool complete)
{
    m_Inner->SetComplete(complete);
}

bool VersionDependentSDO_Sequence::IsRunning()
{
    return m_Inner->IsRunning();
}

void VersionDependentSDO_Sequence::SetRunning(bool running)
{
    m_Inner->SetRunning(running);
}

void VersionDependentSDO_Sequence::CancelSDO()
{
    m_Inner->CancelSDO();
}

unsigned char VersionDependentSDO_Sequence::GetNodeId()
{
    return m_Inner->GetNodeId();
}

void VersionDependentSDO_Sequence::SetNodeId(unsigned char nodeId)
{
    m_Inner->SetNodeId(nodeId);
}

void VersionDependentSDO_Sequence::SetTrigger(std::shared_ptr<CoreData::Signal> trigger)
{
    m_Inner->SetTrigger(std::move(trigger));
}

void VersionDependentSDO_Sequence::SetResetSignal(std::shared_ptr<CoreData::Signal> reset)
{
    m_Inner->SetResetSignal(std::move(reset));
}

bool VersionDependentSDO_Sequence::IsBlock()
{
    return m_Inner->IsBlock();
}

bool VersionDependentSDO_Sequence::IsDownload()
{
    return m_Inner->IsDownload();
}
