/*
 * Ends a block transfer in both directions. For a download, SendDownload sends the end request
 * with the CRC of m_Data, and HandleDownload completes the sequence on the server's end answer.
 * For an upload, HandleUpload checks the server's end frame and its CRC, deserializes the data and
 * sets m_Done. Until then SendUpload only acknowledges blocks. Afterwards it sends the end
 * response and completes the sequence.
 */
#include "CAN/CANOpen/EndBlockSequenceState.h"

#include "CAN/CANOpen/BlockSDO_Sequence.h"
#include "CAN/CANOpen/SDO.h"
#include "CAN/CRC16.h"
#include "kit/Log.h"

#include <climits>

namespace {

const unsigned char EndUploadResponse = 0xA1;
const unsigned char EndDownload = 0xC1;

} // namespace

void EndBlockSequenceState::SendUpload(Transmit transmit, BlockSDO_Sequence& sequence)
{
    sequence.Trace("EndBlockSequenceState::SendUpload");
    // Before the server's end frame has been accepted, the client keeps acknowledging blocks.
    if (!m_Done) {
        transmit(sequence.BlockAcknowledgement());
        return;
    }
    // The completion resets the sequence, which ends this state; the frame is built first.
    const CanMessage frame = sequence.Request(EndUploadResponse, false);
    sequence.SetComplete(true);
    transmit(frame);
}

void EndBlockSequenceState::SendDownload(Transmit transmit, BlockSDO_Sequence& sequence)
{
    sequence.Trace("EndBlockSequenceState::SendDownload");
    const unsigned short crc = ComputeCRC(sequence);
    // Bits 2 to 4 carry size % 7. For 17 bytes, 17 % 7 = 3, shifted by 2 gives 0x0C, so the
    // command is 0xC1 + 0x0C = 0xCD.
    CanMessage frame = sequence.Request(static_cast<unsigned char>(EndDownload + ((sequence.m_Data.size() % 7) << 2)), false);
    // The CRC goes low byte first, in bytes 1 and 2 of the request.
    frame.m_Data[1] = static_cast<unsigned char>(crc & 0xFF);
    frame.m_Data[2] = static_cast<unsigned char>(crc >> 8);
    transmit(frame);
}

void EndBlockSequenceState::HandleUpload(const CanMessage& frame, BlockSDO_Sequence& sequence)
{
    sequence.Trace("EndBlockSequenceState::HandleUpload");
    // The mask 0xE3 drops bits 2 to 4, so any byte count in them matches. After m_Done, repeated
    // end frames are ignored.
    if (m_Done || (frame.m_Data[0] & 0xE3) != 0xC1)
        return;
    const unsigned short crc = static_cast<unsigned short>(frame.m_Data[1] | (frame.m_Data[2] << 8));
    // The server's CRC is assembled low byte first and compared with one computed over the whole
    // received data.
    if (crc != ComputeCRC(sequence)) {
        sequence.EndAttempt(SDO::AbortCrcError); // ends this state
        return;
    }
    // Without a serializer, the checked data stays only in m_Data.
    if (sequence.m_Serializer)
        sequence.m_Serializer->Deserialize(sequence.m_Data);
    m_Done = true;
    sequence.SendState(false);
}

void EndBlockSequenceState::HandleDownload(const CanMessage& frame, BlockSDO_Sequence& sequence)
{
    sequence.Trace("EndBlockSequenceState::HandleDownload");
    // The same mask is used, so the server's 0xA1 end answer completes the download whatever bits
    // 2 to 4 hold.
    if ((frame.m_Data[0] & 0xE3) == 0xA1)
        sequence.SetComplete(true);
}

unsigned short EndBlockSequenceState::ComputeCRC(BlockSDO_Sequence& sequence)
{
    // The legacy table is used only when the condition exists and evaluates true.
    const bool legacy = sequence.m_LegacyCrc && sequence.m_LegacyCrc->Evaluate();
    if (sequence.m_Verbose)
        kit::Log::Error("%s%s%s", "EndBlockSequenceState::ComputeCRC", sequence.Describe().c_str(),
                        legacy ? ": Using legacy CRC16" : ": Using correct CRC16");
    const std::vector<unsigned char>& data = sequence.m_Data;
    // The CRC routines take an int length, so sizes above INT_MAX are clamped to it.
    const int length = data.size() > INT_MAX ? INT_MAX : static_cast<int>(data.size());
    return legacy ? CRC16::ComputeLegacy(data.data(), length) : CRC16::Compute(data.data(), length);
}
