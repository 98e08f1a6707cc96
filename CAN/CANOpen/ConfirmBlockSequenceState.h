#pragma once

#include "CAN/CANOpen/BlockSequenceState.h"

// Upload: the client's start of the segments.
class ConfirmBlockSequenceState : public BlockSequenceState {
public:
    // Moves on to the transfer step, then sends 0xA3.
    void SendUpload(Transmit transmit, BlockSDO_Sequence& sequence) override;
};
