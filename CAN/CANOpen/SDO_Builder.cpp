/*
 * Collects an SDO's settings through chained setters and turns them in Create into a single or
 * block sequence, wrapped for a firmware-version range when one is set. Upload and Download fix
 * the direction. The setters only record values, so their order does not matter. Create reads the
 * fields without changing them, so one builder can create several sequences.
 */
#include "CAN/CANOpen/SDO_Builder.h"

#include "CAN/CANOpen/BlockSDO_Sequence.h"
#include "CAN/CANOpen/SingleSDO_Sequence.h"
#include "CAN/CANOpen/VersionDependentSDO_Sequence.h"
#include "CoreData/Conditions/FalseCondition.h"
#include "CoreData/FatalError.h"

#include <utility>

namespace {

constexpr int UploadDirection = 0;
constexpr int DownloadDirection = 1;

} // namespace

// The block condition starts as a false condition, so a block transfer keeps its default CRC table
// unless SetBlockCondition replaces it.
SDO_Builder::SDO_Builder(int index, int direction)
    : m_Index(index), m_Direction(direction), m_BlockCondition(CoreData::MakeFalseCondition())
{
}

SDO_Builder SDO_Builder::Upload(int index)
{
    return SDO_Builder(index, UploadDirection);
}

SDO_Builder SDO_Builder::Download(int index)
{
    return SDO_Builder(index, DownloadDirection);
}

SDO_Builder& SDO_Builder::SetSubIndex(int subIndex)
{
    m_SubIndex = subIndex;
    return *this;
}

SDO_Builder& SDO_Builder::SetMinVersion(unsigned version)
{
    m_MinVersion = version;
    return *this;
}

SDO_Builder& SDO_Builder::SetMaxVersion(unsigned version)
{
    m_MaxVersion = version;
    return *this;
}

SDO_Builder& SDO_Builder::SetValue(std::shared_ptr<MappedValue> value)
{
    m_Value = std::move(value);
    return *this;
}

SDO_Builder& SDO_Builder::SetBlock(std::shared_ptr<BlockSerializer> block)
{
    m_Block = std::move(block);
    return *this;
}

SDO_Builder& SDO_Builder::SetBlockCondition(CoreData::ConditionPtr condition)
{
    m_BlockCondition = std::move(condition);
    return *this;
}

SDO_Builder& SDO_Builder::SwapIndexBytes()
{
    m_SwapIndexBytes = true;
    return *this;
}

SDO_Builder& SDO_Builder::SetTrigger(std::shared_ptr<CoreData::Signal> trigger)
{
    m_Trigger = std::move(trigger);
    return *this;
}

SDO_Builder& SDO_Builder::RunOnTriggerOnly()
{
    m_RunOnTriggerOnly = true;
    return *this;
}

unsigned short SDO_Builder::SentIndex() const
{
    // Only the low 16 bits of the index are kept; with swapping, 0x1F51 is sent as 0x511F.
    const auto index = static_cast<unsigned short>(m_Index & 0xFFFF);
    if (!m_SwapIndexBytes)
        return index;
    return static_cast<unsigned short>(((index & 0xFF) << 8) | (index >> 8));
}

bool SDO_Builder::HasVersionBound() const
{
    return m_MinVersion != 0 || m_MaxVersion != NoMaxVersion;
}

std::shared_ptr<SDO_Sequence> SDO_Builder::Create(CANOpenMapping& mapping) const
{
    const bool download = m_Direction == DownloadDirection;
    // The sub-index is cut to its low byte and goes only to single transfers.
    const auto subIndex = static_cast<unsigned char>(m_SubIndex);
    std::shared_ptr<SDO_Sequence> sequence;
    if (m_Value)
        sequence = download ? SingleSDO_Sequence::CreateDownload(SentIndex(), subIndex, m_Value, false)
                            : SingleSDO_Sequence::CreateUpload(SentIndex(), subIndex, m_Value, false);
    else if (m_Block)
        sequence = download ? BlockSDO_Sequence::CreateDownload(SentIndex(), m_Block, m_BlockCondition, false)
                            : BlockSDO_Sequence::CreateUpload(SentIndex(), 1, m_Block, m_BlockCondition, false);
    if (!sequence) {
        ReportFatalError(__FILE__, __LINE__, "std::shared_ptr<SDO_Sequence> SDO_Builder::Create(CANOpenMapping&) const",
                         "No value or block specified for SDO");
        return nullptr;
    }
    if (m_Trigger)
        sequence->SetTrigger(m_Trigger);
    // A trigger-only sequence starts complete, so it waits for its trigger instead of running on
    // the first pass.
    if (m_RunOnTriggerOnly)
        sequence->SetInitialComplete(true);
    // Any bound other than the defaults 0 and NoMaxVersion wraps the sequence; the trigger and
    // initial-complete settings stay on the inner sequence.
    if (HasVersionBound())
        return std::make_shared<VersionDependentSDO_Sequence>(sequence, mapping, m_MinVersion, m_MaxVersion);
    return sequence;
}
