#pragma once

#include "CoreData/Datum.h"
#include "CoreData/Factory.h"
#include "tools/canopen-node-sim/TruckSettings.h"

#include <functional>
#include <memory>
#include <string>

namespace canopensim {

// The truck settings as items of the data store, so that they can be changed from
// outside ("kelvquin set double TruckSim_Speed_KPH 72"): "TruckSim_Speed_KPH" and
// "TruckSim_PlantGain", doubles of the simulator, not of the system. Each is declared
// with the setting's value unless the store has it already; the settings then take
// what the items hold and follow every write. A value the setting refuses (a
// negative speed, say) leaves the setting as it was and is reported.
class TruckItems {
public:
    using Report = std::function<void(const std::string&)>;

    TruckItems(CoreData::Factory& factory, TruckSettings& settings, Report report);
    ~TruckItems();
    TruckItems(const TruckItems&) = delete;
    TruckItems& operator=(const TruckItems&) = delete;

private:
    void Follow(CoreData::Datum<double>& item, const std::string& setting);
    void Take(const std::string& setting, double value);

    TruckSettings& m_Settings;
    Report m_Report;
    std::shared_ptr<CoreData::Datum<double>> m_Speed;
    std::shared_ptr<CoreData::Datum<double>> m_Gain;
};

} // namespace canopensim
