#pragma once

#include "modules/ModuleDiagnostics.h"
#include "modules/OutputModule.h"

#include <memory>
#include <string>

// What the 10-port and 20-port valve modules share: the item names "<kind><n>_..."
// ("20P2_FB1"), the monitor switch "Monitor<switch kind><n>" and the monitored signals
// (date of manufacture, hardware revision, six inputs, three feedback counts, two
// analog inputs and every port as "<kind><n>_OUT<k>").
class ValveModule : public OutputModule {
public:
    void OnDiagnosticsChanged(bool on) { m_Diagnostics.OnDiagnosticsChanged(on); }
    std::shared_ptr<ModuleMonitor> GetMonitor() const { return m_Diagnostics.GetMonitor(); }
    int GetPortCount() const { return m_PortCount; }

protected:
    ValveModule(unsigned int partNumber, unsigned int moduleNumber, const std::string& itemKind,
                const std::string& switchKind, int portCount);

    // "<kind><n>_" followed by the signal.
    std::string ItemName(const std::string& signal) const;

    // The node mapping of a valve module whose device view is Device: the start-up SDOs,
    // the ports four to a transmit PDO (send delay 300 ms; the fifth at 0x240 + node id,
    // a last one filled up with zeros), receive PDO 1 (feedback counts and inputs) and
    // receive PDO 2 (analog inputs and supply voltage, zero when the heartbeat is lost).
    template <typename Device>
    std::shared_ptr<CANOpenMapping> CreateValveMapping(const std::shared_ptr<IDeviceManager>& devices);

private:
    void FillMonitor(ModuleMonitor& monitor);

    const std::string m_Prefix;
    const int m_PortCount;
    ModuleDiagnostics m_Diagnostics;
};
