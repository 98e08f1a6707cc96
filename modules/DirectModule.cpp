/*
 * Describes a direct-application module with five output ports and three inputs, each set by a
 * setter to a pulse counter, a state bit or an inverted-state bit. The setters must run before
 * CreateMapping, which picks each PDO field from the kinds held then. The mapping uploads serial
 * number, version, reset reason and hardware revision at start-up, sends the ports in two transmit
 * PDOs and reads two receive PDOs. One holds counts and supply voltage; the other holds input bits
 * and the third count. FillMonitor publishes each input's kind and adds its signals to the
 * diagnostics monitor.
 */
#include "modules/DirectModule.h"

#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/CANOpen/SingleSDO_Sequence.h"
#include "CAN/CANOpen/VersionDependentSDO_Sequence.h"
#include "CAN/ConcreteMappedDatum.h"
#include "CAN/ConversionMappedValue.h"
#include "CAN/IDeviceManager.h"
#include "CAN/MomentaryMappedValue.h"
#include "CAN/NullMappedValue.h"
#include "CAN/RegisteredDeviceSerialNumberMappedValue.h"
#include "CAN/RegisteredDeviceVersionMappedValue.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/Factory.h"
#include "CoreData/RegisteredDevices/DirectDevice.h"
#include "CoreData/WriteCachedDatum.h"
#include "kit/Log.h"
#include "modules/CanOpenNodeRestartMappedValue.h"
#include "modules/DeviceVoltageMappedValue.h"
#include "modules/ModuleMappingParts.h"
#include "modules/ModuleVisitor.h"

namespace {

const int TransmitDelayMilliseconds = 300;
// Firmware versions that report the reset reason in object 0x2019.
const unsigned ResetReasonMinVersion = 17;
const unsigned ResetReasonMaxVersion = 153;

} // namespace

// The diagnostics monitor is named "MonitorWQE<n>" and is filled through FillMonitor.
DirectModule::DirectModule(unsigned int moduleNumber)
    : OutputModule(PartNumber, moduleNumber),
      m_Diagnostics("MonitorWQE" + std::to_string(moduleNumber),
                    [this](ModuleMonitor& monitor) { FillMonitor(monitor); })
{
}

std::string DirectModule::ItemName(const std::string& signal) const
{
    // For example, module 2 and signal "FB1" give "WQE2_FB1".
    return "WQE" + std::to_string(GetModuleNumber()) + "_" + signal;
}

void DirectModule::SetFeedbackInput(unsigned int input)
{
    m_InputKinds[input] = DirectInputKind_Feedback;
}

void DirectModule::SetInvertedStateInput(unsigned int input)
{
    m_InputKinds[input] = DirectInputKind_InvertedState;
}

void DirectModule::SetStateInput(unsigned int input)
{
    m_InputKinds[input] = DirectInputKind_State;
}

bool DirectModule::HasKind(unsigned int input, int kind) const
{
    const auto found = m_InputKinds.find(input);
    // An input missing from the map matches no kind, so all three Is... queries are false for it.
    return found != m_InputKinds.end() && found->second == kind;
}

bool DirectModule::IsFeedbackInput(unsigned int input) const
{
    return HasKind(input, DirectInputKind_Feedback);
}

bool DirectModule::IsInvertedStateInput(unsigned int input) const
{
    return HasKind(input, DirectInputKind_InvertedState);
}

bool DirectModule::IsStateInput(unsigned int input) const
{
    return HasKind(input, DirectInputKind_State);
}

void DirectModule::FillMonitor(ModuleMonitor& monitor)
{
    monitor.AddString(ItemName("HardwareRevision"));
    // Each of inputs 1 to 3 gets an "InputType<n>" item, whether it is configured or not.
    for (unsigned int input = 1; input <= 3; ++input) {
        const std::string number = std::to_string(input);
        const auto found = m_InputKinds.find(input);
        // An unconfigured input is published as -1.
        const int kind = found == m_InputKinds.end() ? -1 : found->second;
        CoreData::Factory::latest()->Declare<int>(ItemName("InputType" + number), kind);
        // A feedback input is monitored as a timestamped count and a state input as a bool. An
        // unconfigured input adds no signal.
        if (kind == DirectInputKind_Feedback)
            monitor.AddTimestampedInt(ItemName("FB" + number));
        else if (kind != -1)
            monitor.AddBool(ItemName("IN" + number));
    }
    for (int port = 1; port <= 5; ++port)
        monitor.AddIntDatum(GetOutputDatum(port), ItemName("OUT" + std::to_string(port)));
}

void DirectModule::Accept(ModuleVisitor& visitor)
{
    visitor.VisitDirectModule(*this);
}

std::shared_ptr<MappedValue> DirectModule::FeedbackField(CANOpenMapping& mapping, unsigned int input)
{
    // The 16-bit placeholder keeps the following fields of the PDO at their bit offsets when the
    // input is not a counter.
    if (!IsFeedbackInput(input))
        return NullMappedValue::Create(16, 0);
    // The counter is registered with the module before its field is built.
    AddFeedbackCounter(ItemName("FB" + std::to_string(input)));
    return ModuleMappingParts::FeedbackCounter(mapping, ItemName("FB" + std::to_string(input)));
}

std::shared_ptr<MappedValue> DirectModule::DigitalField(CANOpenMapping& mapping, unsigned int input, int kind)
{
    // A single ignored bit holds the place of an input bit that is not read as this kind.
    if (!HasKind(input, kind))
        return NullMappedValue::Create(1, 0);
    return MomentaryMappedValue::Create(ItemName("IN" + std::to_string(input)), mapping.Communicating, false);
}

std::shared_ptr<CANOpenMapping> DirectModule::CreateMapping(std::shared_ptr<IDeviceManager> devices)
{
    using namespace ModuleMappingParts;
    // One copy of the device record serves the serial-number, version and reset-reason values.
    const CoreData::RegisteredDevice record = devices->GetDeviceByModuleNumber(PartNumber, GetModuleNumber());
    std::shared_ptr<CANOpenMapping> mapping = MakeNodeMapping(devices, true, false);

    mapping->AddSequence(SingleSDO_Sequence::CreateUpload(
        0x1018, 4, std::make_shared<RegisteredDeviceSerialNumberMappedValue>(record, devices), false));
    mapping->AddSequence(SingleSDO_Sequence::CreateUpload(
        0x2014, 0, std::make_shared<RegisteredDeviceVersionMappedValue>(record, devices, 8, true), false));
    // The mapping is passed so the sequence can check the node's version. The restart value keeps
    // only a raw pointer to the mapping, which owns it through this sequence.
    mapping->AddSequence(std::make_shared<VersionDependentSDO_Sequence>(
        SingleSDO_Sequence::CreateUpload(
            0x2019, 0, std::make_shared<CanOpenNodeRestartMappedValue>(record, devices, mapping.get()), false),
        *mapping, ResetReasonMinVersion, ResetReasonMaxVersion));
    // The hardware revision goes to a process-local item wrapped so that repeated equal writes are
    // dropped.
    mapping->AddSDO(
        HardwareRevision(0x2013, CoreData::WriteCachedDatum<std::string>::GetLocal(ItemName("HardwareRevision"))));

    // The first transmit PDO carries port 1, followed by 32 and 16 ignored bits.
    auto first = mapping->AddTransmitPDO(TransmitDelayMilliseconds);
    AddPortFields(first, *this, 1, 1);
    first->ConnectValue(NullMappedValue::Create(32, 0));
    first->ConnectValue(NullMappedValue::Create(16, 0));
    // The second transmit PDO carries ports 2 to 5.
    auto second = mapping->AddTransmitPDO(TransmitDelayMilliseconds);
    AddPortFields(second, *this, 2, 5);

    // The receive PDOs are matched in the order they are added: counts first, then states.
    auto counts = mapping->AddReceivePDO(false);
    auto states = mapping->AddReceivePDO(false);
    ZeroOnHeartbeatLost(*states, PartNumber, GetModuleNumber());

    // The counts frame is four 16-bit fields: feedback 1, feedback 2, supply voltage and 16
    // ignored bits.
    counts->ConnectValue(FeedbackField(*mapping, 1));
    counts->ConnectValue(FeedbackField(*mapping, 2));
    // The converter writes this item and the voltage value reads it. Because the voltage value
    // assigns the inner field first, the read always sees the reading just received.
    auto voltage = CoreData::DiscreteDatum<double>::Create();
    counts->ConnectValue(std::make_shared<DeviceVoltageMappedValue<CoreData::DirectDevice>>(
        CoreData::DirectDevice(record), devices, voltage,
        ConversionMappedValue<double>::CreateScaled(voltage, 16, true, CoreData::DirectDevice::VoltageScale()), false));
    counts->ConnectValue(NullMappedValue::Create(16, 0));

    // Byte 0 from bit 7 down; input 3 has only an inverted-state bit.
    if (IsStateInput(3))
        kit::Log::Warning("DirectModule::CreateMapping - %s is configured as State, but the module reports only an "
                          "Inverted State bit for input 3: it is not read",
                          ItemName("IN3").c_str());
    // Three ignored bits and five input bits make up byte 0. Then 40 ignored bits put input 3's
    // count in the frame's last 16 bits, after 48 bits.
    states->ConnectValue(NullMappedValue::Create(3, 0));
    // Input 3 is read only when configured as inverted state. A State setting gets an ignored bit,
    // and the warning above is logged.
    states->ConnectValue(DigitalField(*mapping, 3, DirectInputKind_InvertedState));
    // Inputs 1 and 2 each have a state bit and an inverted-state bit; only the one matching the
    // configured kind is read, and the other is ignored.
    states->ConnectValue(DigitalField(*mapping, 2, DirectInputKind_State));
    states->ConnectValue(DigitalField(*mapping, 2, DirectInputKind_InvertedState));
    states->ConnectValue(DigitalField(*mapping, 1, DirectInputKind_State));
    states->ConnectValue(DigitalField(*mapping, 1, DirectInputKind_InvertedState));
    states->ConnectValue(NullMappedValue::Create(32, 0));
    states->ConnectValue(NullMappedValue::Create(8, 0));
    states->ConnectValue(FeedbackField(*mapping, 3));
    return mapping;
}
