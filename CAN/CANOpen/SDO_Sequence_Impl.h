#pragma once

#include "CAN/CANOpen/SDO_Sequence.h"

#include <memory>

// The state every SDO sequence shares: node id, complete, running, a re-run request
// made while running, the complete flag a reset restores, and the trigger and reset
// signals.
class SDO_Sequence_Impl : public SDO_Sequence {
public:
    SDO_Sequence_Impl();
    SDO_Sequence_Impl(const SDO_Sequence_Impl&) = delete;
    SDO_Sequence_Impl& operator=(const SDO_Sequence_Impl&) = delete;

    void SetInitialComplete(bool complete) override;
    // OnReset, the re-run request dropped, complete := initial complete. Running stays.
    void Reset() override;
    bool IsComplete() override;
    // Complete := c and OnReset; on true also not running, the completion signal, and a
    // re-run requested meanwhile makes the sequence pending again.
    void SetComplete(bool complete) override;
    bool IsRunning() override;
    void SetRunning(bool running) override;
    unsigned char GetNodeId() override;
    void SetNodeId(unsigned char nodeId) override;
    void SetTrigger(std::shared_ptr<CoreData::Signal> trigger) override;
    void SetResetSignal(std::shared_ptr<CoreData::Signal> reset) override;

    // Called first by Reset and SetComplete.
    virtual void OnReset();

protected:
    // The trigger: a complete sequence becomes pending, a running one runs once more
    // after it completes, a pending one is left alone.
    void OnTrigger();

    // Makes the timer this sequence's time-out (its expiries call Timeout, whichever
    // sequence had it before) and restarts it for a full period.
    void ArmTimeout(const std::shared_ptr<CoreData::ITimer>& timer);
    // An expiry of the timer given to ArmTimeout.
    virtual void Timeout() {}

    // Lives as long as this sequence, for callbacks held by timers and signals.
    std::weak_ptr<SDO_Sequence_Impl*> LifeToken() const { return m_Self; }

private:
    const std::shared_ptr<SDO_Sequence_Impl*> m_Self;
    std::shared_ptr<CoreData::Signal> m_Trigger;
    std::shared_ptr<CoreData::Signal> m_ResetSignal;
    unsigned char m_NodeId = 0;
    bool m_Complete = false;
    bool m_Running = false;
    bool m_RerunRequested = false;
    bool m_InitialComplete = false;
};
