/*
 * Derives "J1939_SpeedEnabled" from the speedometer type, and "J1939_Enabled" from that and the
 * gear setting, recomputing both on each change of either setting.
 */
#include "CAN/J1939Selection.h"

J1939Selection::J1939Selection()
    : m_Enabled(CoreData::WriteCachedDatum<bool>::Declare("J1939_Enabled", false)),
      m_GearEnabled(CoreData::WriteCachedDatum<bool>::Declare("J1939_GearEnabled", false)),
      m_SpeedEnabled(CoreData::WriteCachedDatum<bool>::Declare("J1939_SpeedEnabled", false)),
      m_SpeedType(CoreData::WriteCachedDatum<int>::Declare("Config_SpdType", 0))
{
    Update();
    m_SpeedType->changed = [this](CoreData::Datum<int>&, const int&) { Update(); };
    m_GearEnabled->changed = [this](CoreData::Datum<bool>&, const bool&) { Update(); };
}

J1939Selection::~J1939Selection()
{
    m_SpeedType->changed = nullptr;
    m_GearEnabled->changed = nullptr;
}

void J1939Selection::Update()
{
    // Written first, because the next line reads it back. Example: type 2 with the gear off gives
    // speed true, so enabled is true.
    m_SpeedEnabled->Write(m_SpeedType->Read() == J1939SpeedometerType);
    m_Enabled->Write(m_SpeedEnabled->Read() || m_GearEnabled->Read());
}
