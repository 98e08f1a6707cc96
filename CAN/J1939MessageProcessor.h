#pragma once

#include "CAN/ICANBus.h"
#include "CAN/MessageMapping.h"
#include "CoreData/ITimer.h"
#include "CoreData/Timestamped.h"
#include "CoreData/WriteCachedDatum.h"

#include <list>
#include <memory>

// The message processor of the vehicle bus (can1). Besides offering every frame to its
// mappings, it notes which kinds of J1939 traffic arrived and, every 500 ms while
// "J1939_Enabled" is true (each check a whole 500 ms after the one before, however late
// that one ran), marks the J1939 data inactive when it stopped: no traffic
// sets "J1939_Inactive", clears "J1939_Gear" and zeroes the speed; no speed frame sets
// "J1939_SpdInactive" and zeroes the speed; no gear frame clears "J1939_Gear".
class J1939MessageProcessor {
public:
    // Declares its items, starts the 500 ms check and installs OnFramesReady as the
    // bus's OnReady (removed again by the destructor).
    explicit J1939MessageProcessor(std::shared_ptr<ICANBus> bus);
    ~J1939MessageProcessor();
    J1939MessageProcessor(const J1939MessageProcessor&) = delete;
    J1939MessageProcessor& operator=(const J1939MessageProcessor&) = delete;

    // Appends the mapping to the receive list and sends its m_NoFrame frames on the bus.
    void AddMapping(const std::shared_ptr<MessageMapping>& mapping);
    // Sends the mapping's m_Transmit frames on the bus and keeps the mapping alive.
    void ConnectTransmitter(const std::shared_ptr<MessageMapping>& mapping);

    // The read loop: notes the traffic of every waiting frame and offers it to every
    // mapping of the receive list in list order.
    void OnFramesReady();
    // The check runs while "J1939_Enabled" is true; the timer keeps running either way.
    void OnEnabledChanged();
    void OnInactivityTimer();
    // "J1939_WSpeed" := 0 with the time stamp it holds.
    void ZeroSpeed();

private:
    bool m_TrafficSeen = false;
    bool m_GearSeen = false;
    bool m_SpeedSeen = false;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_Enabled;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_Inactive;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_GearEnabled;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_SpeedInactive;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_Gear;
    std::shared_ptr<CoreData::WriteCachedDatum<int>> m_SpeedType;
    std::shared_ptr<CoreData::WriteCachedDatum<CoreData::Timestamped<int>>> m_Speed;
    std::shared_ptr<CoreData::ITimer> m_InactivityTimer;
    std::shared_ptr<ICANBus> m_Bus;
    std::list<std::shared_ptr<MessageMapping>> m_Mappings;
    std::list<std::shared_ptr<MessageMapping>> m_Transmitters;
};
