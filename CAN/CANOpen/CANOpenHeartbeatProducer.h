#pragma once

#include "CAN/MessageMapping.h"
#include "CoreData/Datum.h"

#include <memory>

// Sends this controller's heartbeat as one node: the frame 0x700 + node id with first
// data byte 5 (operational) at every tick of its timer.
class CANOpenHeartbeatProducer : public MessageMapping {
public:
    explicit CANOpenHeartbeatProducer(int nodeId);

    CanMessage CreateMessage() override;
    void HandleMessage(const CanMessage& frame) override;
    void TimeOut() override;

    // The ticks run only while the item is true: its changes switch the timer, which
    // takes the item's current state at once. Needs the timer set before.
    void SetEnableItem(std::shared_ptr<CoreData::Datum<bool>> item);

private:
    int m_NodeId;
    std::shared_ptr<CoreData::Datum<bool>> m_EnableItem;
};
