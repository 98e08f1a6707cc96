/*
 * Builds the CANopen mapping and the diagnostics of a four-input module from a per-input kind
 * table that the Set…Input calls fill. CreateMapping and FillMonitor read the table when they run,
 * so a kind changed later does not reach a mapping that already exists. The table decides the
 * start-up configuration bits, which receive-PDO fields carry counts or values, and which store
 * items are monitored. Every item name is built by ItemName from the module number.
 */
#include "modules/RX27InputModule.h"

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
#include "CoreData/Factory.h"
#include "CoreData/WriteCachedDatum.h"
#include "modules/CanOpenNodeRestartMappedValue.h"
#include "modules/ModuleMappingParts.h"
#include "modules/ModuleVisitor.h"

#include <functional>

namespace {

// VoltsScale converts the raw 16-bit reading of voltage inputs and of both digital kinds;
// MilliampsScale is used only for current inputs.
const double VoltsScale = 7.671735673674738e-5;
const double MilliampsScale = 4.928670665056647e-4;
// A digital input is active beyond one and inactive beyond the other.
const double LowVolts = 2.5;
const double HighVolts = 3.0;

} // namespace

// The diagnostics are named per module number (module 2 gives "MonitorRX272") and fill their
// monitor through FillMonitor.
RX27InputModule::RX27InputModule(unsigned int moduleNumber)
    : Module(PartNumber, moduleNumber),
      m_Diagnostics("MonitorRX27" + std::to_string(moduleNumber),
                    [this](ModuleMonitor& monitor) { FillMonitor(monitor); })
{
}

std::string RX27InputModule::ItemName(const std::string& signal) const
{
    // Example: module 2 and "FB3" give "RX272_FB3".
    return "RX27" + std::to_string(GetModuleNumber()) + "_" + signal;
}

void RX27InputModule::SetInvertedStateInput(unsigned int input)
{
    // std::map::operator[] inserts or overwrites, so no range check happens here.
    m_InputKinds[input] = RX27InputKind_InvertedState;
}

void RX27InputModule::SetStateInput(unsigned int input)
{
    m_InputKinds[input] = RX27InputKind_State;
}

void RX27InputModule::SetFeedbackInput(unsigned int input)
{
    m_InputKinds[input] = RX27InputKind_Feedback;
}

void RX27InputModule::SetVoltageInput(unsigned int input)
{
    m_InputKinds[input] = RX27InputKind_Voltage;
}

void RX27InputModule::SetCurrentInput(unsigned int input)
{
    m_InputKinds[input] = RX27InputKind_Current;
}

int RX27InputModule::GetInputKind(unsigned int input) const
{
    const auto found = m_InputKinds.find(input);
    // An unset input reports 0 without being inserted into the map.
    return found == m_InputKinds.end() ? RX27InputKind_NotConfigured : found->second;
}

void RX27InputModule::FillMonitor(ModuleMonitor& monitor)
{
    monitor.AddString(ItemName("HardwareRevision"));
    for (unsigned int input = 1; input <= 4; ++input) {
        const std::string number = std::to_string(input);
        const int kind = GetInputKind(input);
        // "InputType<n>" is declared for all four inputs, 0 included for an unconfigured one,
        // which then gets no monitored value.
        CoreData::Factory::latest()->Declare<int>(ItemName("InputType" + number), kind);
        switch (kind) {
        case RX27InputKind_InvertedState:
        case RX27InputKind_State:
            monitor.AddBool(ItemName("IN" + number));
            break;
        case RX27InputKind_Feedback:
            monitor.AddTimestampedInt(ItemName("FB" + number));
            break;
        case RX27InputKind_Voltage:
        case RX27InputKind_Current:
            monitor.AddDouble(ItemName("AN" + number));
            break;
        default:
            break;
        }
    }
}

void RX27InputModule::Accept(ModuleVisitor& visitor)
{
    visitor.VisitRX27InputModule(*this);
}

std::shared_ptr<MappedValue> RX27InputModule::FeedbackField(CANOpenMapping& mapping, unsigned int input)
{
    // A non-feedback input still fills 16 bits, so input n keeps the nth 16-bit slot of the counts
    // PDO.
    if (GetInputKind(input) != RX27InputKind_Feedback)
        return NullMappedValue::Create(16, 0);
    return ModuleMappingParts::FeedbackCounter(mapping, ItemName("FB" + std::to_string(input)));
}

std::shared_ptr<MappedValue> RX27InputModule::InputValueField(unsigned int input)
{
    const std::string number = std::to_string(input);
    switch (GetInputKind(input)) {
    case RX27InputKind_InvertedState:
        // State and InvertedState differ only in the order in which the two thresholds are passed.
        return AnalogToMomentaryMappedValue::CreateLocal(ItemName("IN" + number), 16, true, VoltsScale, LowVolts,
                                                         HighVolts);
    case RX27InputKind_State:
        return AnalogToMomentaryMappedValue::CreateLocal(ItemName("IN" + number), 16, true, VoltsScale, HighVolts,
                                                         LowVolts);
    case RX27InputKind_Voltage:
    case RX27InputKind_Current:
        // Both analog kinds share the "AN<n>" item; only the scale differs.
        return ConversionMappedValue<double>::CreateScaled(
            CoreData::WriteCachedDatum<double>::GetLocal(ItemName("AN" + number)), 16, true,
            GetInputKind(input) == RX27InputKind_Voltage ? VoltsScale : MilliampsScale);
    default:
        // An unconfigured input occupies 16 ignored bits, as in FeedbackField.
        return NullMappedValue::Create(16, 0);
    }
}

std::shared_ptr<CANOpenMapping> RX27InputModule::CreateMapping(std::shared_ptr<IDeviceManager> devices)
{
    const CoreData::RegisteredDevice record = devices->GetDeviceByModuleNumber(PartNumber, GetModuleNumber());
    std::shared_ptr<CANOpenMapping> mapping = MakeNodeMapping(devices, true, true);

    // One bit per input whose kind passes the test.
    auto configuration = [this](const std::function<bool(int)>& test) {
        auto bits = std::make_shared<BitfieldMappedValue>(8, true);
        for (unsigned int input = 1; input <= 4; ++input)
            bits->Add(input - 1, test(GetInputKind(input)) ? std::shared_ptr<MappedValue>(MappedConstant::Create(1, 1))
                                                           : std::shared_ptr<MappedValue>(NullMappedValue::Create(1, 0)));
        return bits;
    };
    // The uploads (serial number, version, restart, hardware revision) come before the three
    // configuration downloads, and all are added in this array order. The configuration lambda
    // runs here, once per download, so the bits reflect the kinds as they stand at this call.
    const SDO_Builder startup[] = {
        SDO_Builder::Upload(0x1018).SetSubIndex(4).SetValue(
            std::make_shared<RegisteredDeviceSerialNumberMappedValue>(record, devices)),
        SDO_Builder::Upload(0x2001).SetValue(std::make_shared<RegisteredDeviceVersionMappedValue>(record, devices, 8, true)),
        SDO_Builder::Upload(0x2002).SetValue(std::make_shared<CanOpenNodeRestartMappedValue>(record, devices, mapping.get())),
        ModuleMappingParts::HardwareRevision(
            0x2000, CoreData::WriteCachedDatum<std::string>::GetLocal(ItemName("HardwareRevision"))),
        SDO_Builder::Download(0x2006).SetValue(configuration(
            [](int kind) { return kind == RX27InputKind_InvertedState || kind == RX27InputKind_Feedback; })),
        SDO_Builder::Download(0x2007).SetValue(configuration([](int kind) { return kind == RX27InputKind_Current; })),
        SDO_Builder::Download(0x2008).SetValue(configuration([](int kind) { return kind == RX27InputKind_Feedback; })),
    };
    // Each builder is taken by value, so SwapIndexBytes changes a copy and the array stays as
    // built.
    for (SDO_Builder builder : startup)
        mapping->AddSDO(builder.SwapIndexBytes());

    // The two receive PDOs are added in this order: first the four counts, then the four values.
    auto counts = mapping->AddReceivePDO(false);
    for (unsigned int input = 1; input <= 4; ++input)
        counts->ConnectValue(FeedbackField(*mapping, input));
    auto values = mapping->AddReceivePDO(false);
    for (unsigned int input = 1; input <= 4; ++input)
        values->ConnectValue(InputValueField(input));
    return mapping;
}
