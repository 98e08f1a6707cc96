/*
 * Keeps the fixed in-process calibration items fed from the settings of whichever granular, prewet
 * and direct material is selected. Each Load method checks its family's number with CheckedNumber,
 * builds the setting names from that number, gets every setting first and only then swaps the
 * stored handles and writes their current values out. Follow attaches a handler that forwards
 * later edits of a setting to its in-process item, while the granular gate-set and displacement
 * settings re-run UpdateAugerDisplacement instead, because the auger value is derived from three
 * of them. Number, dynamic-spreading and environment-compensation handlers re-run the matching
 * Load method.
 */
#include "Control/supervision/MaterialSupervisor.h"

#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "kit/Log.h"

#include <cmath>

namespace {

CoreData::Factory& Store()
{
    return *CoreData::Factory::latest();
}

std::shared_ptr<CoreData::LocalDatum<double>> CurrentItem(const char* name)
{
    return CoreData::LocalFactory::GetDatum<double>(name, false);
}

// The value of "Config_EnvCompMode" that, like "DynamicSpreadingActive", selects the dynamic blast
// rate.
const int DynamicEnvCompMode = 3;

} // namespace

MaterialSupervisor::MaterialSupervisor()
    : m_Fatal(Store().Get<bool>("FatalSystemError")),
      m_GranularNumber(Store().Get<int>("GranMaterialNumber")),
      m_AugerDisplacement(CurrentItem("AugerDisplacement_kg_rev")),
      m_TPAugerDisplacement(CurrentItem("TP_AugerDisplacement_kg_rev")),
      m_GranularBlast(CurrentItem("GranularBlast_kg_km")),
      m_PrewetNumber(Store().Get<int>("PreMaterialNumber")),
      m_PrewetDisplacement(CurrentItem("PrewetDisplacement_ml_rev")),
      m_TPPrewetDisplacement(CurrentItem("TP_PrewetDisplacement_ml_rev")),
      m_DirectNumber(Store().Get<int>("DirectMaterialNumber")),
      m_DirectDisplacement(CurrentItem("DirectDisplacement_ml_rev")),
      m_TPDirectDisplacement(CurrentItem("TP_DirectDisplacement_ml_rev")),
      m_DirectBlast(CurrentItem("DirectBlast_L_km")),
      m_SprayBarBlast(CurrentItem("SprayBarBlast_L_km")),
      m_GranularEnabled(Store().Get<int>("Config_GranularMaterialsEnabled")),
      m_PrewetEnabled(Store().Get<int>("Config_PrewetMaterialsEnabled")),
      m_DirectEnabled(Store().Get<int>("Config_DirectMaterialsEnabled")),
      m_DynamicActive(Store().Get<bool>("DynamicSpreadingActive")),
      m_DynamicDisabled(Store().Get<bool>("DynamicSpreadingDisabled")),
      m_EnvCompMode(Store().Get<int>("Config_EnvCompMode"))
{
    m_DynamicDisabled->changed = [this](CoreData::Datum<bool>&, const bool&) { LoadGranularMaterial(); };
    m_DynamicActive->changed = [this](CoreData::Datum<bool>&, const bool&) { LoadGranularMaterial(); };
    m_EnvCompMode->changed = [this](CoreData::Datum<int>&, const int&) { LoadGranularMaterial(); };
    // These loads run before ConnectMaterialNumbers, so a range reset during construction does not
    // re-enter a Load method; a missing setting here is rethrown and fails construction, because
    // no previous material exists to keep.
    LoadGranularMaterial();
    LoadPrewetMaterial();
    LoadDirectMaterial();
    ConnectMaterialNumbers();
}

MaterialSupervisor::~MaterialSupervisor()
{
    // The handlers sit on handles only this object holds; the current items keep
    // their last values in the handles of their readers.
    for (const auto& number : {m_GranularNumber, m_PrewetNumber, m_DirectNumber, m_EnvCompMode})
        number->changed = nullptr;
    m_DynamicActive->changed = nullptr;
    m_DynamicDisabled->changed = nullptr;
}

void MaterialSupervisor::ConnectMaterialNumbers()
{
    m_GranularNumber->changed = [this](CoreData::Datum<int>&, const int&) { LoadGranularMaterial(); };
    m_PrewetNumber->changed = [this](CoreData::Datum<int>&, const int&) { LoadPrewetMaterial(); };
    m_DirectNumber->changed = [this](CoreData::Datum<int>&, const int&) { LoadDirectMaterial(); };
}

int MaterialSupervisor::CheckedNumber(const Number& number, const Number& enable, const char* family)
{
    const int n = number->Read();
    // The allowed range is 0 up to and including the enable item: with 3 enabled, numbers 0 to 3
    // pass, while 4 is reset to 0 and sets "FatalSystemError".
    if (n > enable->Read() || n < 0) {
        kit::Log::Critical(std::string("MaterialSupervisor::") + family + " material index outside allowed range, received %i",
                           number->Read());
        number->Write(0);
        m_Fatal->Write(true);
    }
    // Read again: a reset may have reloaded the family for material 0 meanwhile.
    return number->Read();
}

MaterialSupervisor::Value MaterialSupervisor::Get(const std::string& name)
{
    return Store().Get<double>(name);
}

MaterialSupervisor::Value MaterialSupervisor::Follow(const std::string& name, const Current& current)
{
    Value value = Get(name);
    // The lambda captures the shared pointer to the in-process item, so that item stays reachable
    // for as long as this handle keeps its handler.
    value->changed = [current](CoreData::Datum<double>&, const double& v) { current->Write(v); };
    return value;
}

void MaterialSupervisor::LoadGranularMaterial()
{
    const std::string n = std::to_string(CheckedNumber(m_GranularNumber, m_GranularEnabled, "Granular"));
    // Dynamic spreading applies when either switch asks for it and "DynamicSpreadingDisabled" is
    // false; it then replaces the per-material blast rate with the single dynamic one, whose name
    // carries no material number.
    const bool dynamic = (m_DynamicActive->Read() || m_EnvCompMode->Read() == DynamicEnvCompMode) && !m_DynamicDisabled->Read();
    Value operational, configured, displacement, towPlow, blast;
    // Every setting is got before any member changes, so a missing name leaves the previous
    // material's handles and values untouched.
    try {
        operational = Get("Operational_GranGateSet_" + n);
        configured = Get("Config_GranularGateSet_" + n);
        displacement = Get("Config_GranularDisplacement_" + n + "_kg_rev");
        towPlow = Follow("Config_TP_GranularDisplacement_" + n + "_kg_rev", m_TPAugerDisplacement);
        blast = Follow(dynamic ? "Config_GranularDynamicBlastRate_kg_km" : "Config_GranularBlastRate_" + n + "_kg_km",
                       m_GranularBlast);
    } catch (const CoreData::Factory::InvalidName& e) {
        // With no granular material loaded yet there is nothing to keep, so the exception
        // propagates to the caller.
        if (!m_GranularDisplacement)
            throw;
        kit::Log::Critical("MaterialSupervisor: granular material kept, the new one is incomplete: %s", e.what());
        return;
    }
    // These three feed the derived auger displacement rather than being forwarded one to one.
    for (const auto& item : {operational, configured, displacement})
        item->changed = [this](CoreData::Datum<double>&, const double&) { UpdateAugerDisplacement(); };
    // Replacing the member handles drops the previous material's handles and their handlers with
    // them, so only the new material's edits are followed.
    m_OperationalGateSet = operational;
    m_ConfiguredGateSet = configured;
    m_GranularDisplacement = displacement;
    m_TPGranularDisplacement = towPlow;
    m_GranularBlastSource = blast;
    m_GranularBlast->Write(m_GranularBlastSource->Read());
    m_TPAugerDisplacement->Write(m_TPGranularDisplacement->Read());
    UpdateAugerDisplacement();
}

void MaterialSupervisor::UpdateAugerDisplacement()
{
    const double configured = m_ConfiguredGateSet->Read();
    // Worked example: operational gate set 50, configured 100 and displacement 2.0 kg/rev give 1.0
    // kg/rev.
    const double displacement = m_OperationalGateSet->Read() / configured * m_GranularDisplacement->Read();
    // A gate set of 0 would send an infinite displacement to the auger, which then
    // runs at full flow: the last good value stays.
    if (!(configured > 0.0) || !std::isfinite(displacement)) {
        kit::Log::Error("MaterialSupervisor: granular material %i has configured gate set %f, auger displacement kept",
                        m_GranularNumber->Read(), configured);
        return;
    }
    m_AugerDisplacement->Write(displacement);
}

void MaterialSupervisor::LoadPrewetMaterial()
{
    const std::string n = std::to_string(CheckedNumber(m_PrewetNumber, m_PrewetEnabled, "Prewet"));
    Value displacement, towPlow;
    try {
        displacement = Follow("Config_PrewetDisplacement_" + n + "_ml_rev", m_PrewetDisplacement);
        towPlow = Follow("Config_TP_PrewetDisplacement_" + n + "_ml_rev", m_TPPrewetDisplacement);
    } catch (const CoreData::Factory::InvalidName& e) {
        if (!m_PrewetDisplacementSetting)
            throw;
        kit::Log::Critical("MaterialSupervisor: prewet material kept, the new one is incomplete: %s", e.what());
        return;
    }
    m_PrewetDisplacementSetting = displacement;
    m_TPPrewetDisplacementSetting = towPlow;
    // Both prewet values are written now; later edits arrive through the Follow handlers.
    m_PrewetDisplacement->Write(m_PrewetDisplacementSetting->Read());
    m_TPPrewetDisplacement->Write(m_TPPrewetDisplacementSetting->Read());
}

void MaterialSupervisor::LoadDirectMaterial()
{
    const std::string n = std::to_string(CheckedNumber(m_DirectNumber, m_DirectEnabled, "Direct"));
    // The spray bar sprays the prewet liquid; its number gets no range check here.
    const std::string prewet = std::to_string(m_PrewetNumber->Read());
    Value displacement, towPlow, blast, sprayBar;
    try {
        displacement = Follow("Config_DirectDisplacement_" + n + "_ml_rev", m_DirectDisplacement);
        towPlow = Follow("Config_TP_DirectDisplacement_" + n + "_ml_rev", m_TPDirectDisplacement);
        blast = Follow("Config_DirectBlastRate_" + n + "_L_km", m_DirectBlast);
        // A missing spray-bar rate for the prewet number blocks the whole direct switch, not only
        // the spray-bar value.
        sprayBar = Follow("Config_SprayBarBlastRate_" + prewet + "_L_km", m_SprayBarBlast);
    } catch (const CoreData::Factory::InvalidName& e) {
        if (!m_DirectDisplacementSetting)
            throw;
        kit::Log::Critical("MaterialSupervisor: direct material kept, the new one is incomplete: %s", e.what());
        return;
    }
    m_DirectDisplacementSetting = displacement;
    m_TPDirectDisplacementSetting = towPlow;
    m_DirectBlastSetting = blast;
    m_SprayBarBlastSetting = sprayBar;
    m_DirectDisplacement->Write(m_DirectDisplacementSetting->Read());
    m_TPDirectDisplacement->Write(m_TPDirectDisplacementSetting->Read());
    m_DirectBlast->Write(m_DirectBlastSetting->Read());
    m_SprayBarBlast->Write(m_SprayBarBlastSetting->Read());
}
