#pragma once

#include "CAN/CANOpen/BlockSequenceState.h"

// The end of a transfer: the CRC of the whole data and the server's confirmation.
class EndBlockSequenceState : public BlockSequenceState {
public:
    void SendUpload(Transmit transmit, BlockSDO_Sequence& sequence) override;
    void SendDownload(Transmit transmit, BlockSDO_Sequence& sequence) override;
    void HandleUpload(const CanMessage& frame, BlockSDO_Sequence& sequence) override;
    void HandleDownload(const CanMessage& frame, BlockSDO_Sequence& sequence) override;

    // The CRC-16 of the whole data, with the table the legacy-CRC condition chooses.
    unsigned short ComputeCRC(BlockSDO_Sequence& sequence);

private:
    bool m_Done = false;
};
