/*
 * Selects which configured implement's CAN modules are active and keeps the data items that
 * describe that choice up to date. Initialize, called once the implements have been added, takes
 * every module except the kept ones off the network and then hands over to SelectImplement, which
 * runs again on every later write of "ImplementIndex". The devices-changed signal refreshes
 * "ImplementConnected" for the selected implement. The forced-function logic holds one spreading
 * function's on-item true when the configuration leaves only one to choose, and m_Forced is the
 * state shared by selecting, releasing and re-forcing.
 */
#include "Control/supervision/ImplementSupervisor.h"

#include "CAN/IDeviceManager.h"
#include "Control/supervision/Implement.h"
#include "CoreData/Factory.h"
#include "kit/Log.h"
#include "modules/SystemModuleList.h"

#include <array>

namespace {

// Modules that stay on the network whichever implement is in use: hub, operator
// interface and simulator.
bool IsKeptModule(unsigned int partNumber)
{
    return partNumber == 3324476 || partNumber == 3308732 || partNumber == 3325481;
}

struct FunctionItems {
    const char* enabled;
    const char* on;
};

// Each row pairs the configuration item that enables a spreading function with the item that
// switches it on; ForceSingleFunctionOn counts the enabled rows.
const std::array<FunctionItems, 6> Functions{{
    {"XMLConfig_GranularEnabled", "GranularOn"},
    {"XMLConfig_DirectEnabled", "DirectOn"},
    {"XMLConfig_DustControlEnabled", "DustControlOn"},
    {"XMLConfig_HerbicideEnabled", "HerbicideOn"},
    {"XMLConfig_TP_GranularEnabled", "TP_GranularOn"},
    {"XMLConfig_TP_DirectEnabled", "TP_DirectOn"},
}};

} // namespace

ImplementSupervisor::ImplementSupervisor(std::shared_ptr<IDeviceManager> devices)
    : m_Connected(CoreData::WriteCachedDatum<bool>::Get("ImplementConnected")),
      m_SprayBarEnabled(CoreData::Factory::latest()->Get<bool>("Config_SprayBarEnabled")),
      m_Index(CoreData::WriteCachedDatum<int>::Get("ImplementIndex")),
      m_Names(CoreData::WriteCachedDatum<std::string>::Get("ImplementNames")),
      m_Devices(std::move(devices))
{
    for (const auto& function : Functions)
        m_Functions.emplace_back(CoreData::Factory::latest()->Get<bool>(function.enabled),
                                 CoreData::WriteCachedDatum<bool>::Get(function.on));
    // The spray-bar handler is live from construction, but the index handler is only set in
    // Initialize, so index writes made while the configuration is parsed select nothing.
    m_SprayBarEnabled->changed = [this](CoreData::Datum<bool>&, const bool&) { OnSprayBarEnabledChanged(); };
}

ImplementSupervisor::~ImplementSupervisor()
{
    // Dropping the forced item's handler first keeps it from calling back into this object once it
    // is gone; m_DevicesChanged, a scoped_connection, disconnects itself afterwards.
    ReleaseForcedFunction();
    m_SprayBarEnabled->changed = nullptr;
    m_Index->changed = nullptr;
}

void ImplementSupervisor::AddImplement(std::shared_ptr<Implement> implement)
{
    m_Implements.push_back(std::move(implement));
}

void ImplementSupervisor::Initialize(const std::shared_ptr<SystemModuleList>& modules)
{
    if (m_Implements.empty()) {
        kit::Log::Error("ImplementSupervisor::Initialize - No implements defined!!!");
        return;
    }
    // "ImplementPresent" is written only for two or more implements; with one it keeps its stored
    // value.
    if (m_Implements.size() >= 2)
        CoreData::Factory::latest()->Get<bool>("ImplementPresent")->Write(true);

    for (const auto& module : modules->Modules()) {
        if (IsKeptModule(module->GetPartNumber()))
            continue;
        module->DeactivateCAN();
        m_Devices->SetActive(module->GetPartNumber(), module->GetModuleNumber(), false);
    }
    for (const auto& implement : m_Implements)
        implement->SetActive(false, m_Devices);

    // A negative or too large stored index falls back to the first implement: -1 casts to a huge
    // unsigned value, and index 5 with three implements gives 0 as well.
    const auto index = static_cast<unsigned int>(m_Index->Read());
    m_CurrentIndex = index < m_Implements.size() ? index : 0;

    PublishImplementNames();
    m_Index->changed = [this](CoreData::Datum<int>&, const int& value) {
        SelectImplement(static_cast<unsigned int>(value));
    };
    m_DevicesChanged = m_Devices->ConnectDevicesChanged([this] { UpdateConnected(); });
    SelectImplement(m_CurrentIndex);
}

void ImplementSupervisor::SelectImplement(unsigned int index)
{
    if (m_Implements.empty())
        return;
    // Releasing first lets ForceSingleFunctionOn below choose afresh; otherwise the previously
    // forced item would keep its handler after m_Forced is overwritten.
    ReleaseForcedFunction();
    m_Implements[m_CurrentIndex]->SetActive(false, m_Devices);
    m_CurrentIndex = index < m_Implements.size() ? index : 0;
    m_Implements[m_CurrentIndex]->SetActive(true, m_Devices);
    UpdateConnected();
    ForceSingleFunctionOn();
}

void ImplementSupervisor::UpdateConnected()
{
    if (m_CurrentIndex < m_Implements.size())
        m_Connected->Write(m_Implements[m_CurrentIndex]->IsConnected(m_Devices));
}

void ImplementSupervisor::OnSprayBarEnabledChanged()
{
    ReleaseForcedFunction();
    ForceSingleFunctionOn();
}

void ImplementSupervisor::ForceSingleFunctionOn()
{
    if (m_SprayBarEnabled->Read())
        return;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> only;
    int enabled = 0;
    // Only the count and the last enabled row matter: with exactly one enabled, `only` holds that
    // row's on-item.
    for (const auto& [enable, on] : m_Functions) {
        if (enable->Read()) {
            ++enabled;
            only = on;
        }
    }
    if (enabled != 1)
        return;
    m_Forced = only;
    m_Forced->Write(true);
    // From now on a write of false to the forced item is answered by writing true back, until
    // ReleaseForcedFunction clears the handler.
    m_Forced->changed = [this](CoreData::Datum<bool>&, const bool&) { OnForcedFunctionChanged(); };
}

void ImplementSupervisor::ReleaseForcedFunction()
{
    if (!m_Forced)
        return;
    m_Forced->changed = nullptr;
    m_Forced.reset();
}

void ImplementSupervisor::OnForcedFunctionChanged()
{
    if (m_Forced && !m_Forced->Read())
        m_Forced->Write(true);
}

void ImplementSupervisor::PublishImplementNames()
{
    std::string names;
    // Each name is followed by a comma, the last one too: implements A and B publish "A,B,".
    for (const auto& implement : m_Implements)
        names += implement->GetName() + ",";
    m_Names->Write(names);
}
