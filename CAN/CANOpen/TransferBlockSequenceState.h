#pragma once

#include "CAN/CANOpen/BlockSequenceState.h"

// The segments of one block.
class TransferBlockSequenceState : public BlockSequenceState {
public:
    // Upload: nothing is sent; after ten such calls the block is acknowledged as it stands.
    void SendUpload(Transmit transmit, BlockSDO_Sequence& sequence) override;
    // Download: every segment of the block, back to back.
    void SendDownload(Transmit transmit, BlockSDO_Sequence& sequence) override;
    // Upload: one segment of the block.
    void HandleUpload(const CanMessage& frame, BlockSDO_Sequence& sequence) override;
    // Download: the acknowledgement of the whole block.
    void HandleDownload(const CanMessage& frame, BlockSDO_Sequence& sequence) override;

private:
    int m_SendCount = 0;
};
