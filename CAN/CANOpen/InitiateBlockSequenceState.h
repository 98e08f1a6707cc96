#pragma once

#include "CAN/CANOpen/BlockSequenceState.h"

// The first step of a block transfer: the initiate request and the server's answer to it.
class InitiateBlockSequenceState : public BlockSequenceState {
public:
    // Upload: 0xA4 with the block size; download: the serializer's bytes, then 0xC6 with their length.
    void SendUpload(Transmit transmit, BlockSDO_Sequence& sequence) override;
    void SendDownload(Transmit transmit, BlockSDO_Sequence& sequence) override;
    // The server's initiate answer.
    void HandleUpload(const CanMessage& frame, BlockSDO_Sequence& sequence) override;
    void HandleDownload(const CanMessage& frame, BlockSDO_Sequence& sequence) override;
};
