#pragma once

#include "CAN/CANOpen/BlockSerializer.h"
#include "CAN/CANOpen/SDO_Sequence.h"
#include "CAN/MappedValue.h"
#include "CoreData/Conditions/ICondition.h"
#include "CoreData/Signal.h"

#include <memory>

class CANOpenMapping;

// The description of one SDO of a node's configuration: the object, read or write, the
// mapped value (or byte block) it moves, the firmware versions of the node it applies to
// and what makes it run again. Create turns it into a sequence; CANOpenMapping::AddSDO
// also queues it.
//
//   mapping.AddSDO(SDO_Builder::Download(0x2005).SetSubIndex(1).SetValue(value).SetMinVersion(17));
//
// A maximum version of NoMaxVersion (153) and a minimum of 0 mean no bound; any other
// bound wraps the sequence in a VersionDependentSDO_Sequence, which is passed over while
// the node's registered firmware version lies outside [minimum, maximum].
class SDO_Builder {
public:
    static constexpr unsigned NoMaxVersion = 153;

    // Read from the node.
    static SDO_Builder Upload(int index);
    // Written to the node.
    static SDO_Builder Download(int index);

    SDO_Builder& SetSubIndex(int subIndex);
    SDO_Builder& SetMinVersion(unsigned version);
    SDO_Builder& SetMaxVersion(unsigned version);
    SDO_Builder& SetValue(std::shared_ptr<MappedValue> value);
    SDO_Builder& SetBlock(std::shared_ptr<BlockSerializer> block);
    // Selects the legacy CRC table of a block transfer while true.
    SDO_Builder& SetBlockCondition(CoreData::ConditionPtr condition);
    // The index goes low byte first on the wire (CiA 301).
    SDO_Builder& SwapIndexBytes();
    SDO_Builder& SetTrigger(std::shared_ptr<CoreData::Signal> trigger);
    // Complete after every reset: the SDO runs only when its trigger fires.
    SDO_Builder& RunOnTriggerOnly();

    // The sequence, not yet addressed (CANOpenMapping::AddSequence gives it the node
    // id); empty, after a fatal-error report, without value and block. A value wins
    // over a block.
    std::shared_ptr<SDO_Sequence> Create(CANOpenMapping& mapping) const;

    // The index as it is sent: its two bytes exchanged when SwapIndexBytes was asked.
    unsigned short SentIndex() const;
    bool HasVersionBound() const;

private:
    SDO_Builder(int index, int direction);

    int m_Index;
    int m_SubIndex = 0;
    unsigned m_MinVersion = 0;
    unsigned m_MaxVersion = NoMaxVersion;
    int m_Direction;
    bool m_SwapIndexBytes = false;
    bool m_RunOnTriggerOnly = false;
    std::shared_ptr<MappedValue> m_Value;
    std::shared_ptr<BlockSerializer> m_Block;
    CoreData::ConditionPtr m_BlockCondition;
    std::shared_ptr<CoreData::Signal> m_Trigger;
};
