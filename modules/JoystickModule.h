#pragma once

#include "modules/JoystickId.h"
#include "modules/Module.h"

#include "CoreData/Datum.h"
#include "CoreData/RegisteredDevices/DeviceHeartbeatLostSignal.h"

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

class ModuleDiagnostics;
class ModuleMonitor;
class IShutdownSequence;

// A joystick controller on can0: the TZLR controller (part 57268) or the Varkstell
// controller (part 3319085), serving up to five joysticks (1 to 5, each with up to two
// axes and its push-buttons) and up to five switches (1 to 5, each with a forward and a
// back contact). The configuration tells which joysticks have a first axis, a second
// axis and an interlock button (one mask bit each, bit n-1 for joystick n) and which
// switches spring back; the node mapping (JoystickMappingBuilder) turns that into the
// device's configuration and the layout of its PDOs, once, at the first GetMapping.
//
// The module also sets the local "FloatCancel" whenever the device's heartbeat is lost,
// sends the joystick chosen in "<kind><n>_MonitorJoystick" to the device as its
// calibration state (joystick + 10, else 0), and mirrors its items for diagnostics.
class JoystickModule : public Module {
public:
    static constexpr unsigned int TZLRPartNumber = 57268;
    static constexpr unsigned int VarkstellPartNumber = 3319085;
    static constexpr int Joysticks = 5;
    static constexpr int Switches = 5;

    JoystickModule(unsigned int partNumber, unsigned int moduleNumber);

    bool IsVarkstell() const { return GetPartNumber() == VarkstellPartNumber; }
    // "TZLR" or "Varkstell".
    std::string KindName() const;

    std::uint8_t GetPrimaryAxisMask() const { return m_PrimaryAxisMask; }
    std::uint8_t GetSecondaryAxisMask() const { return m_SecondaryAxisMask; }
    std::uint8_t GetInterlockMask() const { return m_InterlockMask; }
    void SetPrimaryAxisMask(std::uint8_t mask) { m_PrimaryAxisMask = mask; }
    void SetSecondaryAxisMask(std::uint8_t mask) { m_SecondaryAxisMask = mask; }
    void SetInterlockMask(std::uint8_t mask) { m_InterlockMask = mask; }
    // Marks switch n (1 to 5) as springing back; another number is logged and ignored.
    void SetSwitchMomentary(int switchNumber);
    bool IsSwitchMomentary(int switchNumber) const;

    // The joysticks with an axis, in number order.
    std::list<JoystickId> GetJoystickIds() const;

    // The control program's shutdown sequence, which the mapping registers with.
    void SetShutdownObserver(IShutdownSequence* observer) { m_ShutdownObserver = observer; }
    IShutdownSequence* GetShutdownObserver() const { return m_ShutdownObserver; }

    std::uint32_t GetADUpperLimit() const { return m_ADUpperLimit; }
    std::uint32_t GetADLowerLimit() const { return m_ADLowerLimit; }
    std::uint32_t GetFirstThreshold() const { return m_FirstThreshold; }
    std::uint32_t GetSecondThreshold() const { return m_SecondThreshold; }
    std::uint32_t GetThresholdFloor() const { return m_ThresholdFloor; }
    std::uint8_t GetObject2020Value() const { return m_Object2020Value; }
    int GetObject2011Setting() const { return m_Object2011Setting; }
    std::uint8_t GetObject2025Value() const { return m_Object2025Value; }
    // Part number, "_", module number, "_CalibrationState".
    std::string CalibrationStateName() const;

    void Accept(ModuleVisitor& visitor) override;
    std::shared_ptr<CANOpenMapping> CreateMapping(std::shared_ptr<IDeviceManager> devices) override;

    void OnMonitorJoystickChanged(int joystick);
    ~JoystickModule() override;

private:
    // The monitored items and the joystick selection, when diagnostics start.
    void StartDiagnostics(ModuleMonitor& monitor);

    std::uint32_t m_ADUpperLimit;
    std::uint32_t m_ADLowerLimit;
    std::uint32_t m_FirstThreshold = 230;
    std::uint32_t m_SecondThreshold = 135;
    int m_SpareJoystickValue = 0;
    std::uint8_t m_PrimaryAxisMask = 0;
    std::uint8_t m_SecondaryAxisMask = 0;
    std::uint8_t m_InterlockMask = 0;
    std::uint8_t m_Object2020Value = 0;
    int m_Object2011Setting = 1;
    std::uint8_t m_Object2025Value = 1;
    std::array<std::uint8_t, Switches + 1> m_Momentary{};
    std::uint32_t m_ThresholdFloor = 75;
    IShutdownSequence* m_ShutdownObserver = nullptr;
    std::shared_ptr<CoreData::DeviceHeartbeatLostSignal> m_HeartbeatLost;
    std::shared_ptr<CoreData::Datum<int>> m_CalibrationState;
    std::shared_ptr<CoreData::Datum<bool>> m_FloatCancel;
    std::shared_ptr<CoreData::Datum<int>> m_JoystickSelection;
    // "MonitorTZLR<n>" or "MonitorVarkstell<n>".
    std::unique_ptr<ModuleDiagnostics> m_Diagnostics;
};
