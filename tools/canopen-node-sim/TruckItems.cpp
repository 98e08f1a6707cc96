/*
 * Ties the truck settings to two data-store items. Each item is declared with the setting's value
 * as its default, and the setting first takes what the item holds. Every later change of the item
 * goes through TruckSettings::Set, and a refusal is reported.
 */
#include "tools/canopen-node-sim/TruckItems.h"

#include <utility>

namespace canopensim {

namespace {

const char* const SpeedItem = "TruckSim_Speed_KPH";
const char* const GainItem = "TruckSim_PlantGain";

} // namespace

TruckItems::TruckItems(CoreData::Factory& factory, TruckSettings& settings, Report report)
    : m_Settings(settings),
      m_Report(std::move(report)),
      m_Speed(factory.Declare<double>(SpeedItem, settings.speedKph)),
      m_Gain(factory.Declare<double>(GainItem, settings.plantGain))
{
    Follow(*m_Speed, "speed");
    Follow(*m_Gain, "gain");
}

TruckItems::~TruckItems()
{
    // The change handlers capture this, so they are cleared before the object goes, since the
    // items may live on in the store.
    m_Speed->changed = nullptr;
    m_Gain->changed = nullptr;
}

void TruckItems::Follow(CoreData::Datum<double>& item, const std::string& setting)
{
    Take(setting, item.Read());
    item.changed = [this, setting](CoreData::Datum<double>&, const double& value) { Take(setting, value); };
}

void TruckItems::Take(const std::string& setting, double value)
{
    std::string error;
    if (!m_Settings.Set(setting, value, error) && m_Report)
        m_Report(error + "; the " + setting + " stays as it was");
}

} // namespace canopensim
