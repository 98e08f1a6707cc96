/*
 * The default hooks ignore frames and send nothing, so each state overrides only the direction and
 * step it takes part in. Handle and Send choose the upload or download hook by the sequence's
 * direction.
 */
#include "CAN/CANOpen/BlockSequenceState.h"

#include "CAN/CANOpen/BlockSDO_Sequence.h"

#include <utility>

void BlockSequenceState::HandleUpload(const CanMessage&, BlockSDO_Sequence&) {}
void BlockSequenceState::HandleDownload(const CanMessage&, BlockSDO_Sequence&) {}
void BlockSequenceState::SendUpload(Transmit, BlockSDO_Sequence&) {}
void BlockSequenceState::SendDownload(Transmit, BlockSDO_Sequence&) {}

void BlockSequenceState::Handle(const CanMessage& frame, BlockSDO_Sequence& sequence)
{
    if (sequence.IsDownload())
        HandleDownload(frame, sequence);
    else
        HandleUpload(frame, sequence);
}

void BlockSequenceState::Send(Transmit transmit, BlockSDO_Sequence& sequence)
{
    if (sequence.IsDownload())
        SendDownload(std::move(transmit), sequence);
    else
        SendUpload(std::move(transmit), sequence);
}
