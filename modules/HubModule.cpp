/*
 * Describes the hub module. The constructor publishes debounced warnings to store items. Setters
 * record input kinds and output item names, which CreateMapping reads when it builds the CANopen
 * mapping: start-up SDOs with swapped index bytes, one transmit PDO of outputs and control lines,
 * and three receive PDOs. The receive PDOs carry inputs, supply measurements, and references with
 * status bits. FillMonitor lists the hub's signals for diagnostics, with each output shown through
 * the same item the transmit PDO sends.
 */
#include "modules/HubModule.h"

#include "CAN/AnalogToMomentaryMappedValue.h"
#include "CAN/BitfieldMappedValue.h"
#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/CANOpen/SDO_Builder.h"
#include "CAN/ConcreteMappedDatum.h"
#include "CAN/ConversionMappedValue.h"
#include "CAN/IDeviceManager.h"
#include "CAN/MappedConstant.h"
#include "CAN/NullMappedValue.h"
#include "CAN/RegisteredDeviceSerialNumberMappedValue.h"
#include "CAN/RegisteredDeviceVersionMappedValue.h"
#include "CAN/UnsignedIntToStringMappedValue.h"
#include "CoreData/Conditions/ConditionBuilders.h"
#include "CoreData/Conditions/SymmetricalHysteresisCondition.h"
#include "CoreData/Conditions/ValueConditionBuilders.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"
#include "CoreData/WriteCachedDatum.h"
#include "modules/ModuleMappingParts.h"
#include "modules/ModuleVisitor.h"

namespace {

// Each warning's hysteresis timer is made with this time.
const int WarningDelayMilliseconds = 10000;
const int TransmitDelayMilliseconds = 300;
// Volts per count of an analog input, milliamps per count of the current input.
const double InputVoltsScale = 0.03544921875;
const double CurrentScale = 0.021484375;
// Volts per count of the supply and reference measurements.
const double SupplyScale = 0.030078125;
const double FiveVoltReferenceScale = 0.00954159007352941;
const double CameraPowerScale = 0.022379557291666668;
// A switch input presses and releases between these voltages.
const double SwitchLowVolts = 4.0;
const double SwitchHighVolts = 8.0;

// Each call asks the latest factory for the battery item.
std::shared_ptr<CoreData::Datum<double>> Battery()
{
    return CoreData::Factory::latest()->Get<double>("BatteryVoltage_V");
}

// A received value into an item, raw count × scale.
template <typename Item>
std::shared_ptr<MappedValue> Scaled(const std::shared_ptr<Item>& item, double scale)
{
    // Every scaled field here is 16 bits wide.
    return ConversionMappedValue<double>::CreateScaled(item, 16, true, scale);
}

// Local items are process-local; store items go through the data store. Both are wrapped so that a
// reading equal to the last one is not written through.
std::shared_ptr<MappedValue> LocalVolts(const std::string& name, double scale)
{
    return Scaled(CoreData::WriteCachedDatum<double>::GetLocal(name), scale);
}

std::shared_ptr<MappedValue> StoreVolts(const std::string& name, double scale)
{
    return Scaled(CoreData::WriteCachedDatum<double>::Get(name), scale);
}

std::shared_ptr<CoreData::Datum<bool>> LocalBool(const std::string& name)
{
    return CoreData::WriteCachedDatum<bool>::GetLocal(name);
}

std::shared_ptr<CoreData::Datum<bool>> StoreBool(const std::string& name)
{
    return CoreData::WriteCachedDatum<bool>::Get(name);
}

// For example, ("AN", 2) gives "Hub_AN2".
std::string InputName(const char* kind, int input)
{
    return std::string("Hub_") + kind + std::to_string(input);
}

} // namespace

HubModule::HubModule()
    : Module(PartNumber, 1),
      m_Diagnostics("MonitorHub", [this](ModuleMonitor& monitor) { FillMonitor(monitor); })
{
    using namespace CoreData;
    // The low-battery warning needs the voltage above 0 and below 10 V, so a reading of exactly 0
    // raises none.
    Publish(MakeAndCondition(DatumLessThanValue<double>(Battery(), 10.0), DatumGreaterThanValue<double>(Battery(), 0.0)),
            "LowBatteryVoltageWarning");
    // The three fault flags warn only while the battery is above 10 V.
    const ConditionPtr batteryGood = DatumGreaterThanValue<double>(Battery(), 10.0);
    for (const char* name : {"ArmPowerShort", "HubOutputOverload", "J1708_1939PowerShort"})
        Publish(MakeAndCondition(MakeLocalDatumConditionByName(name), batteryGood), name);
}

HubModule::~HubModule() = default;

void HubModule::Publish(const CoreData::ConditionPtr& input, const std::string& name)
{
    // Each condition passes through its own hysteresis timer before it reaches the published item.
    auto debounced = CoreData::MakeHysteresisCondition(input, CoreData::TimerFactory::Make(WarningDelayMilliseconds, false));
    auto published = CoreData::WriteCachedDatum<bool>::Get(name);
    // The lambda holds the item's pointer. The connection and the condition are kept in members so
    // both live as long as the module.
    m_WarningConnections.emplace_back(debounced->Changed.connect([published](bool value) { published->Write(value); }));
    m_Warnings.push_back(std::move(debounced));
}

void HubModule::SetInputKind(int input, int kind)
{
    // Only inputs 1 to 3 can be configured; any other number is ignored.
    if (input >= 1 && input <= 3)
        m_InputKinds[static_cast<std::size_t>(input - 1)] = kind;
}

void HubModule::SetAnalogInput(int input)
{
    SetInputKind(input, HubInputKind_Analog);
}

void HubModule::SetStateInput(int input)
{
    SetInputKind(input, HubInputKind_State);
}

void HubModule::SetInvertedStateInput(int input)
{
    SetInputKind(input, HubInputKind_InvertedState);
}

int HubModule::GetInputKind(int input) const
{
    // Numbers outside 1 to 4 report NotConfigured.
    return input >= 1 && input <= 4 ? m_InputKinds[static_cast<std::size_t>(input - 1)] : HubInputKind_NotConfigured;
}

void HubModule::AddOutput(int output, const std::string& name, bool local)
{
    // A later call for the same output replaces the earlier name and locality.
    m_Outputs[output] = OutputItem{name, local};
}

std::shared_ptr<CoreData::Datum<bool>> HubModule::GetOutputDatum(int output)
{
    const auto found = m_Outputs.find(output);
    // An output without a name gets a fresh unnamed item shared with nothing, so its bit still has
    // a source.
    if (found == m_Outputs.end())
        return CoreData::DiscreteDatum<bool>::Create();
    if (found->second.local)
        return CoreData::LocalFactory::GetDatum<bool>(found->second.name, false);
    return CoreData::Factory::latest()->Get<bool>(found->second.name);
}

void HubModule::FillMonitor(ModuleMonitor& monitor)
{
    for (const char* name : {"Hub_IN1", "Hub_IN2", "Hub_IN3"})
        monitor.AddBool(name);
    for (const char* name : {"Hub_AN1", "Hub_AN2", "Hub_AN3", "Hub_AN4_mA", "Hub_ECUPower", "Hub_5vRef", "Hub_12vRef"})
        monitor.AddDouble(name);
    monitor.AddString("Hub_DateOfManufacture");
    // Outputs 1 to 8 are shown through GetOutputDatum, as the transmit PDO sends them.
    for (int output = 1; output <= 8; ++output)
        monitor.AddBoolDatum(GetOutputDatum(output), "Hub_OUT" + std::to_string(output));
}

void HubModule::Accept(ModuleVisitor& visitor)
{
    visitor.VisitHubModule(*this);
}

std::shared_ptr<MappedValue> HubModule::InputValueField(int input)
{
    // Input 4 is always the current input, whatever kind is set.
    if (input == 4)
        return LocalVolts("Hub_AN4_mA", CurrentScale);
    const int kind = GetInputKind(input);
    if (kind == HubInputKind_Analog)
        return LocalVolts(InputName("AN", input), InputVoltsScale);
    std::shared_ptr<CoreData::Datum<bool>> inverted;
    // For an unconfigured input, inversion follows the store's "Hub_IN<n>_Pullup" item. For a
    // configured one, it is a fixed item that is true only for inverted state.
    if (kind == HubInputKind_NotConfigured) {
        inverted = CoreData::Factory::latest()->Get<bool>(InputName("IN", input) + "_Pullup");
    } else {
        inverted = CoreData::DiscreteDatum<bool>::Create();
        inverted->Write(kind == HubInputKind_InvertedState);
    }
    return AnalogToMomentaryMappedValue::Create(InputName("IN", input), inverted, 16, InputVoltsScale, SwitchLowVolts,
                                                SwitchHighVolts, true);
}

std::shared_ptr<MappedValue> HubModule::PullUpBit(int input)
{
    // Unconfigured inputs follow the store's pull-up item and inverted-state inputs get a constant
    // 1. Analog and state inputs get 0.
    switch (GetInputKind(input)) {
    case HubInputKind_NotConfigured:
        return ConcreteMappedDatum<bool>::Create(
            CoreData::Factory::latest()->Get<bool>(InputName("IN", input) + "_Pullup"), 1);
    case HubInputKind_InvertedState:
        return MappedConstant::Create(1, 1);
    default:
        return NullMappedValue::Create(1, 0);
    }
}

std::shared_ptr<CANOpenMapping> HubModule::CreateMapping(std::shared_ptr<IDeviceManager> devices)
{
    using ModuleMappingParts::DateOfManufacture;
    const CoreData::RegisteredDevice record = devices->GetDeviceByModuleNumber(PartNumber, GetModuleNumber());
    std::shared_ptr<CANOpenMapping> mapping = MakeNodeMapping(devices, false, true);
    mapping->RequireKeyPowerForEStopReset();
    mapping->SkipEStopResetDuringTest();
    // HubPresent follows the mapping's communication state; equal repeats are dropped by the
    // cached wrapper.
    mapping->Communicating.connect(
        [present = CoreData::WriteCachedDatum<bool>::Get("HubPresent")](bool communicating) {
            present->Write(communicating);
        });

    // The pull-up byte holds inputs 1 to 3 in bits 0 to 2 and the speedometer pull-up in bit 3.
    auto pullUps = std::make_shared<BitfieldMappedValue>(8, true);
    for (int input = 1; input <= 3; ++input)
        pullUps->Add(static_cast<unsigned>(input - 1), PullUpBit(input));
    pullUps->Add(3, CoreData::Factory::latest()->Get<bool>("SpeedoPullUp"));
    // Each trip point is an 8-bit field taken from a process-local int item.
    auto tripPoint = [](const char* name) {
        return ConcreteMappedDatum<int>::Create(CoreData::LocalFactory::GetDatum<int>(name, false), 8);
    };
    // The serial number at 0x1018 sub-index 4 is uploaded twice: once into the device record and
    // once as text into Version_HubSN.
    const SDO_Builder startup[] = {
        SDO_Builder::Upload(0x1018).SetSubIndex(4).SetValue(
            std::make_shared<RegisteredDeviceSerialNumberMappedValue>(record, devices)),
        SDO_Builder::Upload(0x1018).SetSubIndex(4).SetValue(std::make_shared<UnsignedIntToStringMappedValue>(
            CoreData::WriteCachedDatum<std::string>::Get("Version_HubSN"), true)),
        SDO_Builder::Upload(0x2001).SetValue(std::make_shared<RegisteredDeviceVersionMappedValue>(record, devices, 8, true)),
        ModuleMappingParts::HardwareRevision(0x2000, CoreData::WriteCachedDatum<std::string>::Get("Version_HubHardwareRevision")),
        DateOfManufacture(0x2015, CoreData::WriteCachedDatum<std::string>::GetLocal("Hub_DateOfManufacture"), true)
            .SetMinVersion(17),
        SDO_Builder::Download(0x2003).SetValue(pullUps),
        SDO_Builder::Download(0x2004).SetValue(MappedConstant::Create(16, 10)),
        SDO_Builder::Download(0x2006).SetSubIndex(1).SetValue(tripPoint("LowTripPoint")),
        SDO_Builder::Download(0x2006).SetSubIndex(2).SetValue(tripPoint("HighTripPoint")),
        SDO_Builder::Download(0x2008).SetValue(MappedConstant::Create(16, 10)),
        SDO_Builder::Download(0x2011).SetValue(MappedConstant::Create(8, 1)),
    };
    // Each builder is copied, and its index bytes are swapped before the SDO is added.
    for (SDO_Builder builder : startup)
        mapping->AddSDO(builder.SwapIndexBytes());

    auto outputs = std::make_shared<BitfieldMappedValue>(8, false);
    // Output n goes to bit n-1 of the output byte.
    for (int output = 1; output <= 8; ++output)
        outputs->Add(static_cast<unsigned>(output - 1), GetOutputDatum(output));
    auto lines = std::make_shared<BitfieldMappedValue>(8, false);
    auto keepOn = CoreData::LocalFactory::GetDatum<bool>("KeepHubOn", false);
    // KeepHubOn is set true each time a mapping is built.
    keepOn->Write(true);
    lines->Add(0, CoreData::LocalFactory::GetDatum<bool>("EstopPwrSignal", false));
    lines->Add(1, keepOn);
    // The transmit frame is the output byte, the line byte and 48 ignored bits.
    auto transmit = mapping->AddTransmitPDO(TransmitDelayMilliseconds);
    transmit->ConnectValue(outputs);
    transmit->ConnectValue(lines);
    transmit->ConnectValue(NullMappedValue::Create(32, 0));
    transmit->ConnectValue(NullMappedValue::Create(16, 0));

    auto inputs = mapping->AddReceivePDO(false);
    // The input frame is four 16-bit fields for inputs 1 to 4.
    for (int input = 1; input <= 4; ++input)
        inputs->ConnectValue(InputValueField(input));

    // The speedometer's pulse counter, with the count of the hub's start-ups beside it:
    // a step over a restart of the hub is no distance.
    auto supply = mapping->AddReceivePDO(false);
    // The supply frame holds the speedometer counter, then E-stop power, ECU power and battery
    // voltage.
    supply->ConnectValue(ModuleMappingParts::FeedbackCounter(*mapping, "SpeedoFeedbackCnts"));
    supply->ConnectValue(StoreVolts("EStopPower_V", SupplyScale));
    supply->ConnectValue(LocalVolts("Hub_ECUPower", SupplyScale));
    supply->ConnectValue(StoreVolts("BatteryVoltage_V", SupplyScale));

    auto status = std::make_shared<BitfieldMappedValue>(8, false);
    // Status bits 0, 1, 4 and 5 go to store items. Bits 2, 3 and 6 go to the local items that the
    // constructor's fault warnings watch.
    status->Add(0, StoreBool("HubOilTempWarning"));
    status->Add(1, StoreBool("HubOilLevelWarning"));
    status->Add(2, LocalBool("ArmPowerShort"));
    status->Add(3, LocalBool("HubOutputOverload"));
    status->Add(4, StoreBool("EStopSignal"));
    status->Add(5, StoreBool("SpreaderPower"));
    status->Add(6, LocalBool("J1708_1939PowerShort"));
    auto references = mapping->AddReceivePDO(false);
    references->ConnectValue(LocalVolts("Hub_5vRef", FiveVoltReferenceScale));
    // The 12 V reference uses the supply scale.
    references->ConnectValue(LocalVolts("Hub_12vRef", SupplyScale));
    // The references frame is the 5 V and 12 V references, the status byte, 8 ignored bits and the
    // camera power.
    references->ConnectValue(status);
    references->ConnectValue(NullMappedValue::Create(8, 0));
    references->ConnectValue(StoreVolts("Hub_CameraPower", CameraPowerScale));
    return mapping;
}
