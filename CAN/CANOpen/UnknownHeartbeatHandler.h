#pragma once

#include "CAN/MessageMapping.h"
#include "CoreData/Datum.h"
#include "CoreData/RegisteredDevices/RegisteredDeviceList.h"

#include <map>
#include <memory>
#include <vector>

// Resets every node whose heartbeat is heard but which no device list holds, at most
// once per timer period. Node 18, where unpaired devices wait, is never reset.
class UnknownHeartbeatHandler : public MessageMapping {
public:
    UnknownHeartbeatHandler() = default;

    // A list whose devices count as known, whatever their part number.
    void AddDeviceList(std::shared_ptr<CoreData::Datum<CoreData::RegisteredDeviceList>> list);

    // A heartbeat 0x701 to 0x77F of an unlisted node not yet reset in this period:
    // emits NMT reset node for it. 0x700 names no node and is ignored.
    void HandleMessage(const CanMessage& frame) override;
    // A new period: every unlisted node may be reset again.
    void TimeOut() override;

private:
    bool IsKnown(unsigned nodeId) const;

    std::vector<std::shared_ptr<CoreData::Datum<CoreData::RegisteredDeviceList>>> m_DeviceLists;
    std::map<int, bool> m_Reset;
};
