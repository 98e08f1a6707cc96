/*
 * Handles the sub-block phase of an SDO block transfer in both directions. On download it sends
 * all of the block's segments at once, and on the server's acknowledgement it either moves to the
 * end phase when all data is sent or refills the block to the granted size. On upload it stores
 * each numbered segment and, once the last one arrives in order, copies the block into the data
 * and moves to acknowledgement or end. Each accepted answer, except a rejected block size, is
 * followed by SendState(true).
 */
#include "CAN/CANOpen/TransferBlockSequenceState.h"

#include "CAN/CANOpen/AcknowledgeBlockSequenceState.h"
#include "CAN/CANOpen/BlockSDO_Sequence.h"
#include "CAN/CANOpen/SDO.h"
#include "CAN/CANOpen/EndBlockSequenceState.h"

#include <algorithm>
#include <cstring>

namespace {

const unsigned char LastSegment = 0x80;
const unsigned MaxBlockSize = 127;
const int SendsBeforeAcknowledging = 10;

} // namespace

void TransferBlockSequenceState::SendUpload(Transmit, BlockSDO_Sequence& sequence)
{
    sequence.Trace("TransferBlockSequenceState::SendUpload");
    if (m_SendCount < SendsBeforeAcknowledging) {
        ++m_SendCount;
        return;
    }
    sequence.Become<AcknowledgeBlockSequenceState>();
}

void TransferBlockSequenceState::SendDownload(Transmit transmit, BlockSDO_Sequence& sequence)
{
    sequence.Trace("TransferBlockSequenceState::SendDownload");
    const unsigned segments = sequence.SegmentCount();
    const std::vector<unsigned char>& block = sequence.m_Block;
    for (unsigned k = 1; k < segments; ++k) {
        CanMessage frame = sequence.Request(static_cast<unsigned char>(k), false);
        std::memcpy(frame.m_Data + 1, block.data() + 7 * (k - 1), 7);
        transmit(frame);
    }
    // The last segment's command is 0x80 plus its number; with three segments it is 0x83 and
    // carries bytes 14 onward.
    CanMessage last = sequence.Request(static_cast<unsigned char>(LastSegment + (segments & 0x7F)), false);
    const std::size_t from = segments > 0 ? 7 * (segments - 1) : 0;
    std::copy(block.begin() + static_cast<std::ptrdiff_t>(from), block.end(), last.m_Data + 1);
    transmit(last);
}

void TransferBlockSequenceState::HandleUpload(const CanMessage& frame, BlockSDO_Sequence& sequence)
{
    sequence.Trace("TransferBlockSequenceState::HandleUpload");
    const unsigned number = frame.m_Data[0] & 0x7F;
    // Numbers outside 1 to SegmentCount are ignored, so the copy stays inside the block.
    if (number == 0 || number > sequence.SegmentCount())
        return;
    std::memcpy(sequence.m_Block.data() + 7 * (number - 1), frame.m_Data + 1, 7);
    ++sequence.m_SegmentCount;
    // The block is taken only when the last-segment flag comes with a received count equal to that
    // segment's number.
    if (!(frame.m_Data[0] & LastSegment) || sequence.m_SegmentCount != number)
        return;
    // The block is whole: its bytes go to the data, as many as the data still lacks.
    std::vector<unsigned char>& block = sequence.m_Block;
    const std::size_t taken = std::min(block.size(), sequence.m_Data.size() - sequence.m_Cursor);
    std::copy(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(taken),
              sequence.m_Data.begin() + static_cast<std::ptrdiff_t>(sequence.m_Cursor));
    sequence.m_Cursor += taken;
    // Zeroed so the next block starts without this block's bytes.
    std::fill(block.begin(), block.end(), 0);
    if (sequence.m_Cursor == sequence.m_Data.size())
        sequence.Become<EndBlockSequenceState>(); // this state ends here
    else
        sequence.Become<AcknowledgeBlockSequenceState>();
    sequence.SendState(true);
}

void TransferBlockSequenceState::HandleDownload(const CanMessage& frame, BlockSDO_Sequence& sequence)
{
    sequence.Trace("TransferBlockSequenceState::HandleDownload");
    // Accepted only as a block acknowledgement (0xA2 under mask 0xE3) whose data[1] equals the
    // count of segments sent.
    if ((frame.m_Data[0] & 0xE3) != 0xA2 || frame.m_Data[1] != sequence.SegmentCount())
        return;
    if (sequence.m_Cursor == sequence.m_Data.size()) {
        sequence.Become<EndBlockSequenceState>(); // this state ends here
    } else {
        const unsigned blockSize = frame.m_Data[2];
        if (blockSize < 1 || blockSize > MaxBlockSize) {
            sequence.Fail("granted block size", blockSize, SDO::AbortBlockSizeInvalid);
            return;
        }
        sequence.FillBlock(7u * blockSize);
    }
    sequence.SendState(true);
}
