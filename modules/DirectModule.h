#pragma once

#include "modules/ModuleDiagnostics.h"
#include "modules/OutputModule.h"

#include <map>
#include <memory>
#include <string>

class MappedValue;

// The kind of a direct-module input; an input without one is not configured.
enum DirectInputKind : int {
    DirectInputKind_Feedback = 0,
    DirectInputKind_InvertedState = 1,
    DirectInputKind_State = 2,
};

// The module of the direct-application liquid system ("WQE<n>_" items): five ports,
// three inputs that are each a pulse count or a digital input, and a supply voltage.
class DirectModule : public OutputModule {
public:
    static constexpr unsigned int PartNumber = 57241;

    explicit DirectModule(unsigned int moduleNumber);

    // Any number is kept; inputs 1 to 3 are used. The last call for an input wins.
    void SetFeedbackInput(unsigned int input);
    void SetInvertedStateInput(unsigned int input);
    void SetStateInput(unsigned int input);
    bool IsFeedbackInput(unsigned int input) const;
    bool IsInvertedStateInput(unsigned int input) const;
    bool IsStateInput(unsigned int input) const;

    void Accept(ModuleVisitor& visitor) override;
    std::shared_ptr<CANOpenMapping> CreateMapping(std::shared_ptr<IDeviceManager> devices) override;

    void OnDiagnosticsChanged(bool on) { m_Diagnostics.OnDiagnosticsChanged(on); }
    std::shared_ptr<ModuleMonitor> GetMonitor() const { return m_Diagnostics.GetMonitor(); }

protected:
    // "WQE<n>_" followed by the signal.
    std::string ItemName(const std::string& signal) const;

private:
    // A pulse count of a feedback input, else 16 ignored bits.
    std::shared_ptr<MappedValue> FeedbackField(CANOpenMapping& mapping, unsigned int input);
    // The input's push-button bit when it has the kind, else an ignored bit.
    std::shared_ptr<MappedValue> DigitalField(CANOpenMapping& mapping, unsigned int input, int kind);
    bool HasKind(unsigned int input, int kind) const;
    void FillMonitor(ModuleMonitor& monitor);

    std::map<unsigned int, int> m_InputKinds;
    ModuleDiagnostics m_Diagnostics;
};
