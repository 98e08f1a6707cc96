#pragma once

#include "CoreData/WriteCachedDatum.h"

#include <memory>

// Whether the vehicle bus is used at all: for the speed when the speedometer type
// ("Config_SpdType") is J1939, and for the gear when "J1939_GearEnabled" is set.
// Keeps "J1939_SpeedEnabled" and "J1939_Enabled" up to date.
class J1939Selection {
public:
    // The speedometer type that reads the speed from the vehicle bus.
    static const int J1939SpeedometerType = 2;

    // Declares its items, updates once and follows both settings.
    J1939Selection();
    virtual ~J1939Selection();
    J1939Selection(const J1939Selection&) = delete;
    J1939Selection& operator=(const J1939Selection&) = delete;

    void Update();

private:
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_Enabled;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_GearEnabled;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_SpeedEnabled;
    std::shared_ptr<CoreData::WriteCachedDatum<int>> m_SpeedType;
};
