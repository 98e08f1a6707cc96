#pragma once

#include "CAN/CANOpen/BlockSequenceState.h"

// Upload: the client's acknowledgement of a block, with more to come.
class AcknowledgeBlockSequenceState : public BlockSequenceState {
public:
    // 0xA2 with the segments received and the block size; the count starts again and
    // the next block is awaited.
    void SendUpload(Transmit transmit, BlockSDO_Sequence& sequence) override;
};
