#pragma once

#include "CAN/MessageMapping.h"
#include "CoreData/Datum.h"

#include <memory>

// Watches the heartbeat of one node and reports its presence in a bool item. Each
// heartbeat frame (0x700 + node id, any content) writes true and restarts the one-shot
// timer for a full period; an expiry (no heartbeat for one period) logs the time-out
// once, writes false and leaves the timer stopped until the next heartbeat.
class HeartbeatWatcher : public MessageMapping {
public:
    HeartbeatWatcher(int nodeId, std::shared_ptr<CoreData::Datum<bool>> presence);

    void HandleMessage(const CanMessage& frame) override;
    void TimeOut() override;

private:
    int m_NodeId;
    std::shared_ptr<CoreData::Datum<bool>> m_Presence;
};
