#pragma once

#include "CAN/CANOpen/BlockSequenceState.h"
#include "CAN/CANOpen/BlockSerializer.h"
#include "CAN/CANOpen/SDO_Sequence_Impl.h"
#include "CoreData/Conditions/ICondition.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A block upload or download of one object (sub-index 0) with a CRC-16 over the data,
// run as a chain of state objects (initiate, confirm, transfer, acknowledge, end,
// abort). The time-out timer, restarted by every accepted answer, bounds the wait for
// each answer; a time-out or cancel ends in the abort step (an upload sends the abort
// frame) and the initiate state, so the owner starts the transfer again. The server's
// abort (0x80) or a CRC mismatch clears complete and leaves the time-out to end it; the
// time-out then reports the failure with the server's abort code, or the CiA 301 code
// of what this side found wrong.
//
// Beyond the protocol: an upload segment numbered 0, which has no place in a block, is
// ignored; a granted block size outside 1..127 and an announced upload length above
// kit::Settings::SdoBlockUploadLimit() fail the transfer the way the server's abort does.
class BlockSDO_Sequence : public SDO_Sequence_Impl {
public:
    static std::shared_ptr<BlockSDO_Sequence> CreateDownload(unsigned short index, std::shared_ptr<BlockSerializer> serializer,
                                                             CoreData::ConditionPtr legacyCrc, bool verbose);
    static std::shared_ptr<BlockSDO_Sequence> CreateUpload(unsigned short index, unsigned blockSize,
                                                           std::shared_ptr<BlockSerializer> serializer,
                                                           CoreData::ConditionPtr legacyCrc, bool verbose);

    // The legacy-CRC condition, evaluated at every CRC, selects the legacy table when true.
    BlockSDO_Sequence(int direction, unsigned short index, std::shared_ptr<BlockSerializer> serializer,
                      CoreData::ConditionPtr legacyCrc, bool verbose);

    void HandleResponse(const CanMessage& frame) override;
    void Start(Sender sender, std::shared_ptr<CoreData::ITimer> timeout) override;
    void Send(Sender sender) override;
    void CancelSDO() override;
    bool IsBlock() override;
    bool IsDownload() override;
    // Back to the initiate state with empty data and a zeroed block.
    void OnReset() override;

    // "(Node = 9; Index = 1f51)".
    std::string Describe();

protected:
    // The abort step, then the initiate state, not running; complete stays as it is. A
    // transfer that was running reports its failure.
    void Timeout() override;

private:
    friend class InitiateBlockSequenceState;
    friend class ConfirmBlockSequenceState;
    friend class TransferBlockSequenceState;
    friend class AcknowledgeBlockSequenceState;
    friend class EndBlockSequenceState;
    friend class AbortBlockSequenceState;

    void Abort();
    // Restarts the time-out when asked (else leaves it stopped), then the current state sends.
    void SendState(bool restart);
    // The next bytes of the data, at most count, become the block.
    void FillBlock(std::size_t count);
    // Segments of the block: (block length + 6) / 7.
    unsigned SegmentCount() const;
    template <typename State>
    void Become();
    // A request {0x600 + node: command, ...} of this object; with the index when asked.
    CanMessage Request(unsigned char command, bool withIndex);
    bool AnswersObject(const CanMessage& frame);
    // 0xA2 with the segments received in the block and the block size.
    CanMessage BlockAcknowledgement();
    // Fails the transfer as the server's abort does, with a log line and the abort code
    // the failure is reported with.
    void Fail(const char* why, unsigned long value, std::uint32_t abortCode);
    // Ends this attempt, which the time-out reports with the abort code.
    void EndAttempt(std::uint32_t abortCode);
    void Trace(const char* operation);

    std::shared_ptr<BlockSequenceState> m_State;
    int m_Direction;
    unsigned short m_Index;
    unsigned char m_SegmentCount = 0;
    std::vector<unsigned char> m_Block;
    std::vector<unsigned char> m_Data;
    std::size_t m_Cursor = 0;
    std::shared_ptr<BlockSerializer> m_Serializer;
    bool m_Verbose;
    CoreData::ConditionPtr m_LegacyCrc;
    std::shared_ptr<CoreData::ITimer> m_Timer;
    BlockSequenceState::Transmit m_Transmit = [](const CanMessage&) {};
    // Why the running attempt ended, when it did before its time-out.
    std::optional<std::uint32_t> m_AbortCode;
};

template <typename State>
void BlockSDO_Sequence::Become()
{
    m_State = std::make_shared<State>();
}
