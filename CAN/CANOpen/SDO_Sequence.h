#pragma once

#include "CAN/CanMessage.h"
#include "CoreData/ITimer.h"
#include "CoreData/Signal.h"

#include <boost/signals2/signal.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// A transfer that ended without completing: its object (the index as sent) and the
// abort code that ended it, none when no answer came.
struct SDO_Failure {
    unsigned short index = 0;
    unsigned char subIndex = 0;
    std::optional<std::uint32_t> abortCode;
};

// One SDO transfer to one node, as a node mapping keeps it in its configuration list.
// The sequence does not time itself: its owner starts it, hands it every SDO answer
// of its node (0x580 + node id) while it is the current one, and asks IsComplete and
// IsRunning what to run next. Requests go to 0x600 + node id.
class SDO_Sequence {
public:
    using Sender = std::function<bool(const CanMessage&)>;

    virtual ~SDO_Sequence() = default;

    virtual void HandleResponse(const CanMessage& frame) = 0;
    // Running; the timer becomes this sequence's time-out and restarts for a full
    // period; the first request goes out through the sender.
    virtual void Start(Sender sender, std::shared_ptr<CoreData::ITimer> timeout) = 0;
    virtual void Send(Sender sender) = 0;
    // The complete flag that every Reset restores; resets at once.
    virtual void SetInitialComplete(bool complete) = 0;
    virtual void Reset() = 0;
    virtual bool IsComplete() = 0;
    virtual void SetComplete(bool complete) = 0;
    virtual bool IsRunning() = 0;
    virtual void SetRunning(bool running) = 0;
    // Abandons the transfer: the time-out stops, not running.
    virtual void CancelSDO() = 0;
    virtual unsigned char GetNodeId() = 0;
    virtual void SetNodeId(unsigned char nodeId) = 0;
    // A signal that makes the sequence run again.
    virtual void SetTrigger(std::shared_ptr<CoreData::Signal> trigger) = 0;
    // A signal whose emission resets the sequence.
    virtual void SetResetSignal(std::shared_ptr<CoreData::Signal> reset) = 0;
    virtual bool IsBlock() = 0;
    // True: written to the node; false: read from it.
    virtual bool IsDownload() = 0;

    // Emitted with the sequence when a transfer completes.
    boost::signals2::signal<void(const SDO_Sequence&)> m_Completed;
    // Emitted with the sequence when a started transfer ends by its time-out without
    // completing (not when its owner cancels it); the owner starts it again.
    boost::signals2::signal<void(const SDO_Sequence&, const SDO_Failure&)> m_Failed;
};
