#pragma once

#include "CoreData/Datum.h"
#include "modules/ModuleMonitor.h"

#include <functional>
#include <memory>
#include <string>

// The diagnostics switches of one module and the monitor they start. Diagnostics start
// once: the first true written to the data-store bool "EnableDiagnostics" after
// construction builds the module's monitor (the filler adds the module's signals to it)
// and from then on "EnableDiagnostics" means nothing to this module; the module's own
// data-store bool switch (for example "MonitorHub", declared false here) alone turns
// the monitor's publishing on and off. The current value of "EnableDiagnostics" at
// construction is not looked at: only a later change starts diagnostics.
class ModuleDiagnostics {
public:
    using Filler = std::function<void(ModuleMonitor&)>;

    // Throws what the data-store get or declare throws.
    ModuleDiagnostics(const std::string& switchName, Filler fill);
    ModuleDiagnostics(const ModuleDiagnostics&) = delete;
    ModuleDiagnostics& operator=(const ModuleDiagnostics&) = delete;
    ~ModuleDiagnostics();

    // The handler of "EnableDiagnostics": false does nothing; the first true builds the
    // monitor, enables it when the switch reads true and hands the switch to it.
    void OnDiagnosticsChanged(bool on);

    // Empty until diagnostics have started.
    std::shared_ptr<ModuleMonitor> GetMonitor() const { return m_Monitor; }

private:
    Filler m_Fill;
    std::shared_ptr<CoreData::Datum<bool>> m_Diagnostics;
    std::shared_ptr<CoreData::Datum<bool>> m_Switch;
    std::shared_ptr<ModuleMonitor> m_Monitor;
};
