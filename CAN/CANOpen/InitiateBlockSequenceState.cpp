/*
 * Handles the first step of a block transfer. Upload sends the initiate request with the block
 * size. Download first rebuilds m_Data from the serializer and sends its length. An answer that
 * fails the command, CRC, size or object checks is ignored and the state stays. An accepted answer
 * sizes or fills the data and hands the sequence on: to the confirm state for an upload, or to the
 * transfer state for a download.
 */
#include "CAN/CANOpen/InitiateBlockSequenceState.h"

#include "CAN/CANOpen/BlockSDO_Sequence.h"
#include "CAN/CANOpen/SDO.h"
#include "CAN/CANOpen/ConfirmBlockSequenceState.h"
#include "CAN/CANOpen/TransferBlockSequenceState.h"
#include "kit/Log.h"
#include "kit/Settings.h"

#include <sstream>

namespace {

const unsigned char InitiateUpload = 0xA4;
const unsigned char InitiateDownload = 0xC6;
const unsigned char CrcSupported = 0x04;
const unsigned char SizeGiven = 0x02;
const unsigned MaxBlockSize = 127;

std::uint32_t Length(const CanMessage& frame)
{
    // Bytes 4 to 7 are read least significant first. Bytes 00 02 00 00 give 512. Byte 7 is widened
    // before the 24-bit shift so that shift does not land in int's sign bit.
    return frame.m_Data[4] | (frame.m_Data[5] << 8) | (frame.m_Data[6] << 16) | (std::uint32_t(frame.m_Data[7]) << 24);
}

void LogFrame(BlockSDO_Sequence& sequence, const char* operation, const char* what, const CanMessage& frame)
{
    std::ostringstream text;
    text << operation << sequence.Describe() << what << frame;
    kit::Log::Error("%s", text.str().c_str());
}

} // namespace

void InitiateBlockSequenceState::SendUpload(Transmit transmit, BlockSDO_Sequence& sequence)
{
    sequence.Trace("InitiateBlockSequenceState::SendUpload");
    CanMessage frame = sequence.Request(InitiateUpload, true);
    // Byte 4 carries the number of segments per block the client accepts.
    frame.m_Data[4] = static_cast<unsigned char>(sequence.SegmentCount());
    transmit(frame);
}

void InitiateBlockSequenceState::SendDownload(Transmit transmit, BlockSDO_Sequence& sequence)
{
    sequence.Trace("InitiateBlockSequenceState::SendDownload");
    // The data is rebuilt on every send, so a repeat carries current values. Without a serializer
    // the length sent is 0.
    sequence.m_Data.clear();
    if (sequence.m_Serializer)
        sequence.m_Serializer->Serialize(sequence.m_Data);
    sequence.m_Cursor = 0;
    CanMessage frame = sequence.Request(InitiateDownload, true);
    const auto length = static_cast<std::uint32_t>(sequence.m_Data.size());
    // The 32-bit length goes least significant byte first into bytes 4 to 7. For example, 300
    // becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        frame.m_Data[4 + i] = static_cast<unsigned char>(length >> (8 * i));
    if (sequence.m_Verbose)
        LogFrame(sequence, "InitiateBlockSequenceState::SendDownload", ":  Sending... ", frame);
    transmit(frame);
}

void InitiateBlockSequenceState::HandleUpload(const CanMessage& frame, BlockSDO_Sequence& sequence)
{
    sequence.Trace("InitiateBlockSequenceState::HandleUpload");
    const unsigned char command = frame.m_Data[0];
    // The mask 0xE1 must give 0xC0, and both the CRC bit and the size bit must be set. Any other
    // frame is ignored.
    if ((command & 0xE1) != 0xC0 || !(command & CrcSupported) || !(command & SizeGiven) || !sequence.AnswersObject(frame))
        return;
    const std::uint32_t length = Length(frame);
    // A length above the configured upload limit aborts before any buffer is allocated.
    if (length > kit::Settings::SdoBlockUploadLimit()) {
        sequence.Fail("announced upload length", length, SDO::AbortOutOfMemory);
        return;
    }
    sequence.Become<ConfirmBlockSequenceState>(); // this state ends here
    // After Become, only the sequence is used. The buffer is zero-filled to the announced length
    // and the cursor is reset.
    sequence.m_Data.assign(length, 0);
    sequence.m_Cursor = 0;
    sequence.SendState(true);
}

void InitiateBlockSequenceState::HandleDownload(const CanMessage& frame, BlockSDO_Sequence& sequence)
{
    sequence.Trace("InitiateBlockSequenceState::HandleDownload");
    const unsigned char command = frame.m_Data[0];
    // Here the mask 0xE3 must give 0xA0 and the CRC bit must be set. The size bit is not checked
    // for a download.
    if ((command & 0xE3) != 0xA0 || !(command & CrcSupported) || !sequence.AnswersObject(frame))
        return;
    const unsigned blockSize = frame.m_Data[4];
    // Only sizes 1 to 127 are valid. A size of 0, or of 128 and above, aborts.
    if (blockSize < 1 || blockSize > MaxBlockSize) {
        sequence.Fail("granted block size", blockSize, SDO::AbortBlockSizeInvalid);
        return;
    }
    if (sequence.m_Verbose)
        LogFrame(sequence, "InitiateBlockSequenceState::HandleDownload", ": Got Initiate Response! ", frame);
    // Each segment carries 7 bytes, so a granted size of 10 fills a block of up to 70 bytes.
    sequence.FillBlock(7u * blockSize);
    sequence.Become<TransferBlockSequenceState>();
    sequence.SendState(true);
}
