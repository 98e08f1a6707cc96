#pragma once

#include "modules/Module.h"
#include "modules/ModuleDiagnostics.h"

#include <map>
#include <memory>
#include <string>

class MappedValue;

// The kind of an RX27 input; an input without one is not configured (0).
enum RX27InputKind : int {
    RX27InputKind_NotConfigured = 0,
    RX27InputKind_InvertedState = 1,
    RX27InputKind_State = 2,
    RX27InputKind_Feedback = 3,
    RX27InputKind_Voltage = 4,
    RX27InputKind_Current = 5,
};

// The four-input module ("RX27<n>_" items): each input is a digital input decided
// from its voltage (2.5 V / 3.0 V hysteresis, plain or inverted), a pulse count, or an
// analog voltage or current. No outputs.
class RX27InputModule : public Module {
public:
    static constexpr unsigned int PartNumber = 3302659;

    explicit RX27InputModule(unsigned int moduleNumber);

    // Any number is kept; inputs 1 to 4 are used. The last call for an input wins.
    void SetInvertedStateInput(unsigned int input);
    void SetStateInput(unsigned int input);
    void SetFeedbackInput(unsigned int input);
    void SetVoltageInput(unsigned int input);
    void SetCurrentInput(unsigned int input);
    int GetInputKind(unsigned int input) const;

    void Accept(ModuleVisitor& visitor) override;
    std::shared_ptr<CANOpenMapping> CreateMapping(std::shared_ptr<IDeviceManager> devices) override;

    void OnDiagnosticsChanged(bool on) { m_Diagnostics.OnDiagnosticsChanged(on); }
    std::shared_ptr<ModuleMonitor> GetMonitor() const { return m_Diagnostics.GetMonitor(); }

protected:
    // "RX27<n>_" followed by the signal.
    std::string ItemName(const std::string& signal) const;

private:
    // Receive PDO 1: the count of a feedback input, else 16 ignored bits.
    std::shared_ptr<MappedValue> FeedbackField(CANOpenMapping& mapping, unsigned int input);
    // Receive PDO 2: the digital state or analog value after the input's kind.
    std::shared_ptr<MappedValue> InputValueField(unsigned int input);
    void FillMonitor(ModuleMonitor& monitor);

    std::map<unsigned int, int> m_InputKinds;
    ModuleDiagnostics m_Diagnostics;
};
