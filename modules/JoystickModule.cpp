/*
 * Holds a joystick controller's configuration (axis masks, thresholds, A/D limits, momentary
 * switches) and builds its node mapping by handing itself to JoystickMappingBuilder. The kind,
 * Varkstell by part number and TZLR otherwise, selects A/D defaults, item names and monitor items.
 * A heartbeat-lost signal writes true into "FloatCancel". Starting diagnostics registers monitor
 * items and declares a MonitorJoystick item whose changes are written into the calibration state
 * item.
 */
#include "modules/JoystickModule.h"

#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "kit/Log.h"
#include "modules/JoystickMappingBuilder.h"
#include "modules/ModuleDiagnostics.h"
#include "modules/ModuleVisitor.h"

JoystickModule::JoystickModule(unsigned int partNumber, unsigned int moduleNumber)
    : Module(partNumber, moduleNumber),
      m_ADUpperLimit(partNumber == VarkstellPartNumber ? 3892 : 3788),
      m_ADLowerLimit(partNumber == VarkstellPartNumber ? 205 : 307),
      m_HeartbeatLost(std::make_shared<CoreData::DeviceHeartbeatLostSignal>(partNumber, moduleNumber)),
      m_CalibrationState(CoreData::LocalFactory::GetDatum<int>(CalibrationStateName(), false)),
      m_FloatCancel(CoreData::LocalFactory::GetDatum<bool>("FloatCancel", false))
{
    // The handler captures the FloatCancel handle, not this, so it does not depend on the module's
    // lifetime.
    m_HeartbeatLost->handler = [floatCancel = m_FloatCancel] { floatCancel->Write(true); };
    // This callback captures this, which is why the destructor resets m_Diagnostics first.
    m_Diagnostics = std::make_unique<ModuleDiagnostics>("Monitor" + KindName() + std::to_string(moduleNumber),
                                                        [this](ModuleMonitor& monitor) { StartDiagnostics(monitor); });
}

JoystickModule::~JoystickModule()
{
    m_Diagnostics.reset();
    // The changed handler captures this, so it is cleared before the module goes away.
    if (m_JoystickSelection)
        m_JoystickSelection->changed = nullptr;
}

std::string JoystickModule::KindName() const
{
    return IsVarkstell() ? "Varkstell" : "TZLR";
}

std::string JoystickModule::CalibrationStateName() const
{
    // E.g. part 100, module 2 gives "100_2_CalibrationState", the item the builder downloads at
    // 0x200F.
    return std::to_string(GetPartNumber()) + "_" + std::to_string(GetModuleNumber()) + "_CalibrationState";
}

void JoystickModule::SetSwitchMomentary(int switchNumber)
{
    // Out-of-range numbers are logged and change nothing; m_Momentary is indexed by the switch
    // number itself.
    if (switchNumber < 1 || switchNumber > Switches) {
        kit::Log::Error("JoystickModule::SetSwitchMomentary - %s%u has no switch %d", KindName().c_str(),
                        GetModuleNumber(), switchNumber);
        return;
    }
    m_Momentary[static_cast<std::size_t>(switchNumber)] = 1;
}

bool JoystickModule::IsSwitchMomentary(int switchNumber) const
{
    // Any number outside 1 to Switches reads as not momentary.
    return switchNumber >= 1 && switchNumber <= Switches && m_Momentary[static_cast<std::size_t>(switchNumber)] == 1;
}

std::list<JoystickId> JoystickModule::GetJoystickIds() const
{
    std::list<JoystickId> ids;
    // A joystick is listed when either mask has its bit: primary 0x01 and secondary 0x04 give
    // joysticks 1 and 3.
    const unsigned axes = m_PrimaryAxisMask | m_SecondaryAxisMask;
    for (int joystick = 1; joystick <= Joysticks; ++joystick)
        if (axes & (1u << (joystick - 1)))
            ids.push_back({static_cast<int>(GetPartNumber()), static_cast<int>(GetModuleNumber()), joystick,
                           m_SpareJoystickValue});
    return ids;
}

void JoystickModule::Accept(ModuleVisitor& visitor)
{
    visitor.VisitJoystickModule(*this);
}

std::shared_ptr<CANOpenMapping> JoystickModule::CreateMapping(std::shared_ptr<IDeviceManager> devices)
{
    auto mapping = MakeNodeMapping(devices, true, false);
    // The builder is a temporary holding a reference to this module and fills the mapping made
    // just above.
    return JoystickMappingBuilder(*this, std::move(devices)).Build(std::move(mapping));
}

void JoystickModule::StartDiagnostics(ModuleMonitor& monitor)
{
    // E.g. "TZLR1_"; the Varkstell kind registers a fixed list of names instead of per-joystick
    // loops.
    const std::string prefix = KindName() + std::to_string(GetModuleNumber()) + "_";
    monitor.AddString(prefix + "DateOfManufacture");
    monitor.AddString(prefix + "HardwareRevision");
    if (IsVarkstell()) {
        for (const char* name : {"PB1", "PB2", "PB3", "PB4", "PB5", "PB6", "JS1_TR"})
            monitor.AddBool(prefix + name);
        for (const char* name : {"JS1_1", "JS1_2", "JS2_1"})
            monitor.AddInt16(prefix + name);
    } else {
        for (int joystick = 1; joystick <= Joysticks; ++joystick)
            monitor.AddBool(prefix + "JS" + std::to_string(joystick) + "_PB");
        for (int joystick = 1; joystick <= Joysticks; ++joystick)
            for (int axis = 1; axis <= 2; ++axis)
                monitor.AddInt16(prefix + "JS" + std::to_string(joystick) + "_" + std::to_string(axis));
    }
    for (int number = 1; number <= Switches; ++number) {
        const std::string name = prefix + "SW" + std::to_string(number);
        monitor.AddBool(name);
        monitor.AddBool(name + "_FW");
        monitor.AddBool(name + "_BK");
    }
    for (const char* name : {"RawA2D_1_Noninverted", "RawA2D_1_Inverted", "RawA2D_2_Noninverted", "RawA2D_2_Inverted"})
        monitor.AddInt(prefix + name);

    // Declared in the latest factory with 0, which the handler below maps to calibration state 0.
    m_JoystickSelection = CoreData::Factory::latest()->Declare<int>(prefix + "MonitorJoystick", 0);
    m_JoystickSelection->changed = [this](CoreData::Datum<int>&, const int& joystick) {
        OnMonitorJoystickChanged(joystick);
    };
}

void JoystickModule::OnMonitorJoystickChanged(int joystick)
{
    // Joysticks 1 to Joysticks give joystick + 10, e.g. 3 gives 13; any other value, including 0,
    // writes 0.
    m_CalibrationState->Write(joystick >= 1 && joystick <= Joysticks ? joystick + 10 : 0);
}
