#pragma once

#include "CAN/CANOpen/BlockSequenceState.h"

// A transfer given up after a time-out or cancel. A download sends nothing.
class AbortBlockSequenceState : public BlockSequenceState {
public:
    // The abort frame: 0x80, the index, 0, then the time-out code 05 04 00 00.
    void SendUpload(Transmit transmit, BlockSDO_Sequence& sequence) override;
};
