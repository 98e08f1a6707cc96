/*
 * Waits for diagnostics to be switched on, then builds the module's monitor once. From then on,
 * the module's own switch turns the monitor's publishing on and off.
 */
#include "modules/ModuleDiagnostics.h"

#include "CoreData/Factory.h"

#include <utility>

ModuleDiagnostics::ModuleDiagnostics(const std::string& switchName, Filler fill)
    : m_Fill(std::move(fill)), m_Diagnostics(CoreData::Factory::latest()->Get<bool>("EnableDiagnostics")),
      m_Switch(CoreData::Factory::latest()->Declare<bool>(switchName, false))
{
    m_Diagnostics->changed = [this](CoreData::Datum<bool>&, const bool& on) { OnDiagnosticsChanged(on); };
}

ModuleDiagnostics::~ModuleDiagnostics()
{
    // Both handlers may capture this, so both are cleared before the object goes.
    m_Diagnostics->changed = nullptr;
    m_Switch->changed = nullptr;
}

void ModuleDiagnostics::OnDiagnosticsChanged(bool on)
{
    if (!on)
        return;
    // This runs inside the handler being cleared: nothing of the handler is used after it.
    m_Diagnostics->changed = nullptr;

    m_Monitor = std::make_shared<ModuleMonitor>();
    m_Fill(*m_Monitor);
    if (m_Switch->Read())
        m_Monitor->SetEnabled(true);
    // The handler holds its own reference to the monitor, so it does not rely on this.
    m_Switch->changed = [monitor = m_Monitor](CoreData::Datum<bool>&, const bool& enabled) {
        monitor->SetEnabled(enabled);
    };
}
