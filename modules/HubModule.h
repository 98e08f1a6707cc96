#pragma once

#include "CoreData/Conditions/ICondition.h"
#include "CoreData/Datum.h"
#include "modules/Module.h"
#include "modules/ModuleDiagnostics.h"

#include <array>
#include <boost/signals2/connection.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

class MappedValue;

// The kind of a hub input (inputs 1 to 3; input 4 is always the current input).
enum HubInputKind : int {
    HubInputKind_NotConfigured = 0,
    HubInputKind_State = 1,
    HubInputKind_InvertedState = 2,
    HubInputKind_Analog = 3,
};

// The truck's central CAN module, always module 1 at node 6: battery and E-stop
// supply, speedometer pulses, three switch/analog inputs and a current input, eight
// switched outputs, the E-stop power and keep-on lines and status bits. Besides its
// node mapping it keeps four debounced warnings (10 s in both directions): low battery
// ("BatteryVoltage_V" strictly between 0.0 and 10.0 V, in "LowBatteryVoltageWarning")
// and the arm power short, output overload and J1708/J1939 power short bits, each
// published under its own name only while the battery is above 10.0 V.
class HubModule : public Module {
public:
    static constexpr unsigned int PartNumber = 3324476;

    HubModule();
    ~HubModule() override;

    // Kind setters of inputs 1 to 3; other numbers are ignored, the last call wins.
    void SetAnalogInput(int input);
    void SetStateInput(int input);
    void SetInvertedStateInput(int input);
    int GetInputKind(int input) const;

    // Output 1 to 8 is driven by the bool item of the name (in-process when local).
    void AddOutput(int output, const std::string& name, bool local);
    // A new handle of the output's item; for an output without item a free-standing false.
    std::shared_ptr<CoreData::Datum<bool>> GetOutputDatum(int output);

    void Accept(ModuleVisitor& visitor) override;
    std::shared_ptr<CANOpenMapping> CreateMapping(std::shared_ptr<IDeviceManager> devices) override;

    void OnDiagnosticsChanged(bool on) { m_Diagnostics.OnDiagnosticsChanged(on); }
    std::shared_ptr<ModuleMonitor> GetMonitor() const { return m_Diagnostics.GetMonitor(); }

private:
    struct OutputItem {
        std::string name;
        bool local;
    };

    void SetInputKind(int input, int kind);
    // Receive PDO 1 field of input 1 to 4, after its kind.
    std::shared_ptr<MappedValue> InputValueField(int input);
    // The 1-bit pull-up of input 1 to 3 in the configuration SDO 0x2003.
    std::shared_ptr<MappedValue> PullUpBit(int input);
    void FillMonitor(ModuleMonitor& monitor);
    // Debounces the condition and publishes its value in the data-store bool of the name.
    void Publish(const CoreData::ConditionPtr& input, const std::string& name);

    std::array<int, 4> m_InputKinds{{HubInputKind_NotConfigured, HubInputKind_NotConfigured,
                                     HubInputKind_NotConfigured, HubInputKind_Analog}};
    ModuleDiagnostics m_Diagnostics;
    std::vector<CoreData::ConditionPtr> m_Warnings;
    std::vector<boost::signals2::scoped_connection> m_WarningConnections;
    std::map<int, OutputItem> m_Outputs;
};
