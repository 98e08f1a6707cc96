#pragma once

#include "CAN/MessageMapping.h"
#include "CoreData/Datum.h"

#include <memory>

// Watches the heartbeat of one node: each heartbeat frame (0x700 + node id) writes true
// to the item and restarts the one-shot tick timer; a tick (no heartbeat for one
// interval) logs the time-out, writes false and stops the timer.
class HeartbeatWatcher : public MessageMapping {
public:
    HeartbeatWatcher(int nodeId, std::shared_ptr<CoreData::Datum<bool>> item);

    void HandleMessage(const CanMessage& frame) override;
    void TimeOut() override;

private:
    int m_NodeId;
    std::shared_ptr<CoreData::Datum<bool>> m_Item;
};
