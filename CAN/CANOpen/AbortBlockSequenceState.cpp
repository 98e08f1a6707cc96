#include "CAN/CANOpen/AbortBlockSequenceState.h"

#include "CAN/CANOpen/BlockSDO_Sequence.h"
#include "CAN/CANOpen/SDO.h"

void AbortBlockSequenceState::SendUpload(Transmit transmit, BlockSDO_Sequence& sequence)
{
    sequence.Trace("AbortBlockSequenceState::SendUpload");
    CanMessage frame = sequence.Request(SDO::ServerAbort, true);
    // The time-out code 0x05040000, most significant byte first as the peers expect it.
    frame.m_Data[4] = 0x05;
    frame.m_Data[5] = 0x04;
    transmit(frame);
}
