/*
 * Sends the block acknowledgement of an upload, then restarts the segment count and moves to the
 * transfer state.
 */
#include "CAN/CANOpen/AcknowledgeBlockSequenceState.h"

#include "CAN/CANOpen/BlockSDO_Sequence.h"
#include "CAN/CANOpen/TransferBlockSequenceState.h"

void AcknowledgeBlockSequenceState::SendUpload(Transmit transmit, BlockSDO_Sequence& sequence)
{
    sequence.Trace("AcknowledgeBlockSequenceState::SendUpload");
    const CanMessage frame = sequence.BlockAcknowledgement();
    // The frame is built before the reset so that it still carries the segments received.
    sequence.m_SegmentCount = 0;
    sequence.Become<TransferBlockSequenceState>();
    transmit(frame);
}
