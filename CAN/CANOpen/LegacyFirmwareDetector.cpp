/*
 * Keeps "LegacyFirmwareDetected" equal to CoreData::AnyLegacyDeviceDetected(). The value is
 * recomputed whenever one of the three legacy flags or the registered device list reports a
 * change.
 */
#include "CAN/CANOpen/LegacyFirmwareDetector.h"

#include "CoreData/Factory.h"

#include <utility>

LegacyFirmwareDetector::LegacyFirmwareDetector(std::shared_ptr<CoreData::Datum<CoreData::RegisteredDeviceList>> devices)
    : m_Devices(std::move(devices)),
      m_Detected(CoreData::WriteCachedDatum<bool>::Get("LegacyFirmwareDetected")),
      m_WQE(CoreData::Factory::latest()->Get<bool>("LegacyWQEDetected")),
      m_TZLS(CoreData::Factory::latest()->Get<bool>("LegacyTZLSDetected")),
      m_TZLR(CoreData::Factory::latest()->Get<bool>("LegacyTZLRDetected"))
{
    // The assignment replaces any changed handler the item had. All handlers call back into this
    // object.
    for (const auto& flag : {m_WQE, m_TZLS, m_TZLR})
        flag->changed = [this](CoreData::Datum<bool>&, const bool&) { Update(); };
    m_Devices->changed = [this](CoreData::Datum<CoreData::RegisteredDeviceList>&,
                                const CoreData::RegisteredDeviceList&) { Update(); };
    // Written once at construction so the flag is current before any change arrives.
    Update();
}

void LegacyFirmwareDetector::Update()
{
    m_Detected->Write(CoreData::AnyLegacyDeviceDetected());
}
