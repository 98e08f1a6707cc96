#pragma once

#include "CoreData/Datum.h"
#include "CoreData/RegisteredDevices/RegisteredDeviceList.h"
#include "CoreData/WriteCachedDatum.h"

#include <memory>

// Keeps "LegacyFirmwareDetected" true while any module kind has been found running
// old firmware ("LegacyWQEDetected", "LegacyTZLSDetected" or "LegacyTZLRDetected");
// re-evaluated at every change of those and of the device list. It takes the change
// handler of the device-list handle it is given, so that handle must be its own.
class LegacyFirmwareDetector {
public:
    explicit LegacyFirmwareDetector(std::shared_ptr<CoreData::Datum<CoreData::RegisteredDeviceList>> devices);
    LegacyFirmwareDetector(const LegacyFirmwareDetector&) = delete;
    LegacyFirmwareDetector& operator=(const LegacyFirmwareDetector&) = delete;

private:
    void Update();

    std::shared_ptr<CoreData::Datum<CoreData::RegisteredDeviceList>> m_Devices;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_Detected;
    std::shared_ptr<CoreData::Datum<bool>> m_WQE;
    std::shared_ptr<CoreData::Datum<bool>> m_TZLS;
    std::shared_ptr<CoreData::Datum<bool>> m_TZLR;
};
