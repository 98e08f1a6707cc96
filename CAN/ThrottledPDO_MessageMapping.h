#pragma once

#include "CAN/PDO_MessageMapping.h"
#include "CoreData/ITimer.h"

#include <ctime>
#include <memory>

// A receive PDO decoded at most once per 100 milliseconds: the first frame after a
// quiet time is decoded at once; frames that arrive within 100 milliseconds of a decode
// are gathered, and only the newest of them is decoded when the window ends.
class ThrottledPDO_MessageMapping : public PDO_MessageMapping {
public:
    ThrottledPDO_MessageMapping(int cobId, int sendDelay);
    ~ThrottledPDO_MessageMapping() override;

    CanMessage CreateMessage() override;
    void HandleMessage(const CanMessage& frame) override;

    // End of a window: decodes the pending frame and opens a new window, or closes it.
    void OnThrottleTimer();

private:
    bool m_Pending = false;
    unsigned char m_PendingData[8] = {};
    timespec m_PendingTimestamp = {};
    std::shared_ptr<CoreData::ITimer> m_ThrottleTimer;
};
