#pragma once

#include "CAN/CanMessage.h"

#include <functional>

class BlockSDO_Sequence;

// One step of a block transfer: it sends the frames of its step and judges the
// server's answers. A state that makes another state current ends its own life.
class BlockSequenceState {
public:
    using Transmit = std::function<void(const CanMessage&)>;

    virtual ~BlockSequenceState() = default;

    // Each does nothing here.
    virtual void HandleUpload(const CanMessage& frame, BlockSDO_Sequence& sequence);
    virtual void HandleDownload(const CanMessage& frame, BlockSDO_Sequence& sequence);
    virtual void SendUpload(Transmit transmit, BlockSDO_Sequence& sequence);
    virtual void SendDownload(Transmit transmit, BlockSDO_Sequence& sequence);

    // By the sequence's direction: 0 upload, 1 download.
    void Handle(const CanMessage& frame, BlockSDO_Sequence& sequence);
    void Send(Transmit transmit, BlockSDO_Sequence& sequence);
};
