#pragma once

#include "CAN/J1939Log.h"
#include "CAN/MessageMapping.h"
#include "CoreData/Timestamped.h"
#include "CoreData/WriteCachedDatum.h"

#include <functional>
#include <memory>
#include <string>

// Decodes the vehicle bus: the gear of ETC2 into "J1939_Gear" and the wheel-based
// speed of CCVS1 (from the engine, source address 0, or 0x11) into the in-process item
// "J1939_WSpeed". While "J1939_Enabled" and "EnableDiagnostics" are both true, every
// frame is written to the J1939 log; gear texts go to the log whenever a gear frame
// yields one (the log drops them while diagnostics are off).
// A gear frame shorter than 4 data bytes, or a speed frame shorter than 3, changes
// neither item (it still counts as traffic in the processor).
// "J1939_ReverseActive" follows changes of "J1939_Gear" and the gear input setting.
class J1939Mapping : public MessageMapping {
public:
    using LogAccess = J1939Log::Access;

    // Declares its items; the log is reached through the access given, and only when
    // there is something to write. Without an access (empty) the entries are dropped.
    explicit J1939Mapping(LogAccess log);
    ~J1939Mapping() override;

    void HandleMessage(const CanMessage& frame) override;
    // Whether the frame reports a reverse gear; writes the gear text to the log.
    bool DecodeGear(const CanMessage& frame);
    // "J1939_ReverseActive" := "J1939_Gear" and "J1939_GearEnabled".
    void OnGearChanged();

private:
    void WriteLog(const std::string& entry);

    LogAccess m_Log;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_ReverseActive;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_Diagnostics;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_Enabled;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_GearEnabled;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_Inactive;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_Gear;
    std::shared_ptr<CoreData::WriteCachedDatum<CoreData::Timestamped<int>>> m_Speed;
};
