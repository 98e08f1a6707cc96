/*
 * Handles the client's step that starts an SDO block upload: it switches the sequence to the
 * transfer state and sends the start command.
 */
#include "CAN/CANOpen/ConfirmBlockSequenceState.h"

#include "CAN/CANOpen/BlockSDO_Sequence.h"
#include "CAN/CANOpen/TransferBlockSequenceState.h"

namespace {

const unsigned char StartUpload = 0xA3;

} // namespace

void ConfirmBlockSequenceState::SendUpload(Transmit transmit, BlockSDO_Sequence& sequence)
{
    sequence.Trace("ConfirmBlockSequenceState::SendUpload");
    // The transfer state is in place before the frame goes out.
    sequence.Become<TransferBlockSequenceState>();
    transmit(sequence.Request(StartUpload, false));
}
