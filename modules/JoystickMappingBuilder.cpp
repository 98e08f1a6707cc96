/*
 * Builds a joystick module's node mapping on one mapping object in three passes: configuration
 * SDOs and sequences, then transmit PDOs (only when the module is not Varkstell), then receive
 * PDOs, and finally registers the mapping with the module's shutdown observer. Almost every item
 * name is m_Prefix (kind name plus module number) plus a suffix. The axis masks, read through P, S
 * and A, decide whether a joystick's field is a real item or a null field of equal width, so each
 * PDO keeps fixed bit offsets. Fields are connected in wire order, so several loops run from the
 * highest joystick down.
 */
#include "modules/JoystickMappingBuilder.h"

#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/CANOpen/SDO_Builder.h"
#include "CAN/CANOpen/SingleSDO_Sequence.h"
#include "CAN/CANOpen/VersionDependentSDO_Sequence.h"
#include "CAN/CharacterMappedValue.h"
#include "CAN/ConcreteMappedDatum.h"
#include "CAN/ConversionMappedValue.h"
#include "CAN/DateOfManufactureMappedValue.h"
#include "CAN/IDeviceManager.h"
#include "CAN/JoystickDevicePartNumberMappedValue.h"
#include "CAN/MappedConstant.h"
#include "CAN/MomentaryMappedValue.h"
#include "CAN/NullMappedValue.h"
#include "CAN/PDO_MessageMapping.h"
#include "CAN/RegisteredDeviceSerialNumberMappedValue.h"
#include "CAN/RegisteredDeviceVersionMappedValue.h"
#include "CoreData/DatumSignal.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/RegisteredDevices/DeviceHeartbeatLostSignal.h"
#include "CoreData/RegisteredDevices/JoystickRegisteredDevice.h"
#include "CoreData/WriteCachedDatum.h"
#include "kit/Log.h"
#include "modules/CanOpenNodeRestartMappedValue.h"
#include "modules/IShutdownSequence.h"

#include <utility>

namespace {

// Used as the argument of AddTransmitPDO for both transmit PDOs.
constexpr int TransmitDelayMilliseconds = 1000;
// The backlight table mode that never sends less than 5 %.
constexpr int BacklightAtLeastFive = 0;

// Plain decimal with no padding: 3 becomes "3", so names read like "JS3ActiveErr" or "TZLR12".
std::string Number(int n)
{
    return std::to_string(n);
}

} // namespace

// The builder keeps a reference to the module, so the module must outlive it, as it does for the
// temporary in JoystickModule::CreateMapping. Example prefix: a TZLR module numbered 2 gives
// "TZLR2".
JoystickMappingBuilder::JoystickMappingBuilder(const JoystickModule& module, std::shared_ptr<IDeviceManager> devices)
    : m_Module(module), m_Devices(std::move(devices)), m_Prefix(module.KindName() + Number(module.GetModuleNumber()))
{
}

// Bit joystick-1 of the primary mask; e.g. mask 0x05 makes P(1) and P(3) true and P(2) false.
// Callers pass joystick numbers from 1 up.
bool JoystickMappingBuilder::P(int joystick) const
{
    return m_Module.GetPrimaryAxisMask() & (1u << (joystick - 1));
}

bool JoystickMappingBuilder::S(int joystick) const
{
    return m_Module.GetSecondaryAxisMask() & (1u << (joystick - 1));
}

bool JoystickMappingBuilder::A(int joystick) const
{
    // For the last joystick only its first axis counts, so a last joystick with only a secondary
    // bit reads as absent; for every other joystick either axis is enough.
    return joystick == JoystickModule::Joysticks ? P(joystick) : P(joystick) || S(joystick);
}

std::shared_ptr<CANOpenMapping> JoystickMappingBuilder::Build(std::shared_ptr<CANOpenMapping> mapping)
{
    AddConfiguration(mapping);
    if (!m_Module.IsVarkstell())
        AddTransmitPDOs(mapping);
    AddReceivePDOs(mapping);

    // Without an observer the mapping is still returned and used, only logged; the shutdown
    // sequence then does not wait for or reset this node.
    if (IShutdownSequence* observer = m_Module.GetShutdownObserver())
        observer->AddMapping(mapping);
    else
        kit::Log::Error("JoystickModule::CreateMapping - %s has no shutdown observer", m_Prefix.c_str());
    return mapping;
}

void JoystickMappingBuilder::AddConfiguration(const std::shared_ptr<CANOpenMapping>& mapping)
{
    // Any module that is not Varkstell gets the TZLR rows (interlock mask, 0x2020, interlock
    // times, 0x2025); the Varkstell kind gets the error bytes, backlight and winking rows instead.
    const bool tzlr = !m_Module.IsVarkstell();
    // Looked up once and shared by the serial, version, restart and part-number values below.
    const CoreData::RegisteredDevice record =
        m_Devices->GetDeviceByModuleNumber(m_Module.GetPartNumber(), m_Module.GetModuleNumber());
    // Wraps a sequence so that it runs only for device versions in the range minimum to maximum,
    // checked against this mapping.
    auto bounded = [&mapping](std::shared_ptr<SDO_Sequence> sequence, unsigned minimum, unsigned maximum) {
        return std::make_shared<VersionDependentSDO_Sequence>(std::move(sequence), *mapping, minimum, maximum);
    };
    // The value is read from the module now, so later changes to the module do not reach this
    // mapping; index and sub-index are narrowed to 16 and 8 bits.
    auto constant = [](int index, int subIndex, unsigned width, unsigned long value) {
        return SingleSDO_Sequence::CreateDownload(static_cast<unsigned short>(index), static_cast<unsigned char>(subIndex),
                                                  MappedConstant::Create(width, value), false);
    };
    // A byte item written to the device again whenever it changes.
    auto byteRow = [&](int index, int subIndex, const std::string& name) {
        auto item = CoreData::LocalFactory::GetDatum<unsigned char>(name, false);
        // The trigger watches the same local name the value reads from, so a change of that item
        // sends the download again.
        auto trigger = CoreData::DatumSignal<unsigned char>::Create(CoreData::LocalFactory::GetDatum<unsigned char>(name, false));
        mapping->AddSDO(SDO_Builder::Download(index).SetSubIndex(subIndex).SetValue(
            ConcreteMappedDatum<unsigned char>::Create(item, 8)).SetTrigger(trigger));
    };

    // The A/D limits come from the module's part-dependent defaults (3892 and 205 for Varkstell,
    // else 3788 and 307).
    mapping->AddSequence(constant(0x200A, 0, 16, m_Module.GetFirstThreshold()));
    mapping->AddSequence(constant(0x200B, 0, 16, m_Module.GetSecondThreshold()));
    mapping->AddSequence(constant(0x2010, 0, 16, 25));
    mapping->AddSequence(constant(0x2016, 1, 16, m_Module.GetADUpperLimit()));
    mapping->AddSequence(constant(0x2016, 2, 16, m_Module.GetADLowerLimit()));
    // Masks are sent as 8-bit values, so only their low eight bits reach the device.
    mapping->AddSequence(constant(0x200C, 0, 8, m_Module.GetPrimaryAxisMask()));
    mapping->AddSequence(constant(0x200D, 0, 8, m_Module.GetSecondaryAxisMask()));
    if (tzlr)
        mapping->AddSequence(constant(0x200E, 0, 8, m_Module.GetInterlockMask()));
    // Only a setting of exactly 1 sends 1; any other value, such as 0 or 2, sends 0 in the 1-bit
    // field.
    mapping->AddSequence(constant(0x2011, 0, 1, m_Module.GetObject2011Setting() == 1 ? 1 : 0));
    if (!tzlr) {
        // Joystick 1 needs either axis (A), joystick 2 only its first (P), while the system error
        // byte at 0x2013 is always written.
        if (A(1))
            byteRow(0x2012, 1, m_Prefix + "JS1ActiveErr");
        if (P(2))
            byteRow(0x2012, 2, m_Prefix + "JS2ActiveErr");
        byteRow(0x2013, 0, m_Prefix + "SystemActiveErr");
        // The brightness is computed from the write-cached "BacklightLevel" item while the trigger
        // watches the same name in the latest factory, so each change re-sends the scaled 8-bit
        // value.
        mapping->AddSDO(SDO_Builder::Download(0x2014)
                            .SetValue(ConversionMappedValue<int>::CreateBrightnessSteps(
                                CoreData::WriteCachedDatum<int>::Get("BacklightLevel"), 8, BacklightAtLeastFive))
                            .SetTrigger(CoreData::DatumSignal<int>::Create(CoreData::Factory::latest()->Get<int>("BacklightLevel"))));
        const std::string winking = m_Prefix + "WinkingHoistJS";
        // Sent as 8 bits from the write-cached local item and re-sent when the plain local item of
        // the same name changes.
        mapping->AddSDO(SDO_Builder::Download(0x2022)
                            .SetValue(ConcreteMappedDatum<bool>::Create(CoreData::WriteCachedDatum<bool>::GetLocal(winking), 8))
                            .SetTrigger(CoreData::DatumSignal<bool>::Create(CoreData::LocalFactory::GetDatum<bool>(winking, false))));
    }
    // Serial number and version are uploaded into the shared device record; hardware revision and
    // date of manufacture land in local string items prefix + "_HardwareRevision" and prefix +
    // "_DateOfManufacture".
    mapping->AddSequence(SingleSDO_Sequence::CreateUpload(
        0x1018, 4, std::make_shared<RegisteredDeviceSerialNumberMappedValue>(record, m_Devices), false));
    mapping->AddSequence(SingleSDO_Sequence::CreateUpload(
        0x2018, 0, std::make_shared<RegisteredDeviceVersionMappedValue>(record, m_Devices, 8, true), false));
    mapping->AddSDO(SDO_Builder::Upload(0x2017).SetValue(std::make_shared<CharacterMappedValue>(
        CoreData::LocalFactory::GetDatum<std::string>(m_Prefix + "_HardwareRevision", false))));
    // Rows with SetMinVersion are skipped on devices below that version, here below 49.
    mapping->AddSDO(SDO_Builder::Upload(0x2027).SetMinVersion(49).SetValue(std::make_shared<DateOfManufactureMappedValue>(
        CoreData::LocalFactory::GetDatum<std::string>(m_Prefix + "_DateOfManufacture", false), true)));
    // The restart value is given the raw mapping pointer, and the sequence runs only from version
    // 25 on.
    mapping->AddSequence(bounded(SingleSDO_Sequence::CreateUpload(
                                     0x2021, 0, std::make_shared<CanOpenNodeRestartMappedValue>(record, m_Devices, mapping.get()),
                                     false),
                                 25, SDO_Builder::NoMaxVersion));
    if (tzlr) {
        mapping->AddSequence(bounded(constant(0x2020, 0, 8, m_Module.GetObject2020Value()), 25, SDO_Builder::NoMaxVersion));
        // One interlock time per listed joystick, sub-index equal to the joystick number, from
        // version 19 on; the name has no kind prefix, e.g. module 2, joystick 3 gives
        // "2_3_InterlockTime". GetJoystickIds lists a joystick whose bit is set in either mask,
        // including the last one.
        for (const JoystickId& id : m_Module.GetJoystickIds()) {
            auto interlockTime = CoreData::LocalFactory::GetDatum<int>(
                Number(m_Module.GetModuleNumber()) + "_" + Number(id.joystickNumber) + "_InterlockTime", false);
            mapping->AddSequence(bounded(SingleSDO_Sequence::CreateDownload(0x201B, static_cast<unsigned char>(id.joystickNumber),
                                                                            ConcreteMappedDatum<int>::Create(interlockTime, 8),
                                                                            false),
                                         19, SDO_Builder::NoMaxVersion));
        }
        mapping->AddSDO(SDO_Builder::Download(0x2025).SetMinVersion(36).SetValue(
            MappedConstant::Create(1, m_Module.GetObject2025Value())));
    }
    // The same name as JoystickModule::CalibrationStateName; JoystickModule writes joystick + 10
    // or 0 into this item when the monitored joystick changes.
    mapping->AddSequence(SingleSDO_Sequence::CreateDownload(
        0x200F, 0,
        ConcreteMappedDatum<int>::Create(CoreData::LocalFactory::GetDatum<int>(m_Module.CalibrationStateName(), false), 8),
        false));
    // Part-number read-back from version 41 on and backlight frequency (32 bits) from version 50
    // on.
    mapping->AddSDO(SDO_Builder::Upload(0x2026).SetMinVersion(41).SetValue(
        std::make_shared<JoystickDevicePartNumberMappedValue>(CoreData::JoystickRegisteredDevice(record), m_Devices)));
    mapping->AddSDO(SDO_Builder::Download(0x2028).SetMinVersion(50).SetValue(
        ConcreteMappedDatum<int>::Create(CoreData::Factory::latest()->Get<int>("JoystickBacklightFrequency_Hz"), 32)));
}

// make runs only when present, so an absent joystick creates no data-store item; the null field
// keeps the width and later fields keep their offsets.
JoystickMappingBuilder::Field JoystickMappingBuilder::Optional(bool present, unsigned width, const Maker& make)
{
    return present ? make() : NullMappedValue::Create(width, 0);
}

JoystickMappingBuilder::Field JoystickMappingBuilder::BoolField(const std::string& suffix) const
{
    // Suffix is appended as given: "_PB2" on prefix "Varkstell1" gives "Varkstell1_PB2",
    // "JS3IntegrityErr1" on "TZLR1" gives "TZLR1JS3IntegrityErr1". BoolField, ByteField and
    // WordField differ only in type and width (1, 8, 16 bits).
    return ConcreteMappedDatum<bool>::Create(CoreData::WriteCachedDatum<bool>::GetLocal(m_Prefix + suffix), 1);
}

JoystickMappingBuilder::Field JoystickMappingBuilder::ByteField(const std::string& suffix) const
{
    return ConcreteMappedDatum<unsigned char>::Create(CoreData::WriteCachedDatum<unsigned char>::GetLocal(m_Prefix + suffix), 8);
}

JoystickMappingBuilder::Field JoystickMappingBuilder::WordField(const std::string& suffix) const
{
    return ConcreteMappedDatum<int>::Create(CoreData::WriteCachedDatum<int>::GetLocal(m_Prefix + suffix), 16);
}

JoystickMappingBuilder::Field JoystickMappingBuilder::LedBit(const std::string& suffix) const
{
    // Unlike BoolField this reads the plain local item, not a write-cached one.
    return ConcreteMappedDatum<bool>::Create(CoreData::LocalFactory::GetDatum<bool>(m_Prefix + suffix, false), 1);
}

JoystickMappingBuilder::Field JoystickMappingBuilder::SwitchBit(const std::shared_ptr<CANOpenMapping>& mapping,
                                                                int switchNumber, bool forward) const
{
    // E.g. prefix "TZLR1", switch 3, forward gives "TZLR1_SW3A" and "TZLR1_SW3_FW"; backward uses
    // "B" and "_BK". Whether it is momentary comes from the module's switch flags.
    const std::string name = m_Prefix + "_SW" + Number(switchNumber);
    return MomentaryMappedValue::CreateNamed(name + (forward ? "A" : "B"), name + (forward ? "_FW" : "_BK"),
                                             mapping->Communicating, m_Module.IsSwitchMomentary(switchNumber));
}

void JoystickMappingBuilder::AddTransmitPDOs(const std::shared_ptr<CANOpenMapping>& mapping)
{
    // One error byte per joystick (null when A is false), the system error byte only on module 1,
    // then 16 null bits: with five joysticks 5 + 1 + 2 = 8 bytes.
    auto errors = mapping->AddTransmitPDO(TransmitDelayMilliseconds);
    for (int joystick = 1; joystick <= JoystickModule::Joysticks; ++joystick)
        errors->ConnectValue(Optional(A(joystick), 8, [&] { return ByteField("JS" + Number(joystick) + "ActiveErr"); }));
    errors->ConnectValue(Optional(m_Module.GetModuleNumber() == 1, 8, [&] { return ByteField("SystemActiveErr"); }));
    errors->ConnectValue(NullMappedValue::Create(16, 0));

    // With five joysticks: five percent bytes and the backlight byte, then 6 null bits,
    // normalization bit and winking bit (one byte), then 3 null bits and five disable-LED bits
    // (one byte), 8 bytes in all.
    auto indicators = mapping->AddTransmitPDO(TransmitDelayMilliseconds);
    for (int joystick = 1; joystick <= JoystickModule::Joysticks; ++joystick)
        indicators->ConnectValue(
            Optional(A(joystick), 8, [&] { return ByteField("_JS" + Number(joystick) + "_ActivePercent"); }));
    indicators->ConnectValue(ConversionMappedValue<int>::CreateBrightnessSteps(
        CoreData::WriteCachedDatum<int>::Get("BacklightLevel"), 8, BacklightAtLeastFive));
    indicators->ConnectValue(NullMappedValue::Create(6, 0));
    indicators->ConnectValue(
        ConcreteMappedDatum<bool>::Create(CoreData::Factory::latest()->Get<bool>("JoystickNormalizationModeActive"), 1));
    indicators->ConnectValue(LedBit("WinkingHoistJS"));
    indicators->ConnectValue(NullMappedValue::Create(3, 0));
    // Highest joystick first, so joystick 1's LED bit is connected last.
    for (int joystick = JoystickModule::Joysticks; joystick >= 1; --joystick)
        indicators->ConnectValue(LedBit("_JS" + Number(joystick) + "DisableLED"));
}

void JoystickMappingBuilder::AddErrorBits(PDO_MessageMapping& pdo, const std::string& name, int highest,
                                          bool (JoystickMappingBuilder::*present)(int) const) const
{
    // present is P, S or A as chosen by the caller, so one loop serves first-axis, second-axis and
    // any-axis error bits, from joystick highest down to 1.
    for (int joystick = highest; joystick >= 1; --joystick)
        pdo.ConnectValue(Optional((this->*present)(joystick), 1, [&] { return BoolField("JS" + Number(joystick) + name); }));
}

void JoystickMappingBuilder::AddReceivePDOs(const std::shared_ptr<CANOpenMapping>& mapping)
{
    const bool tzlr = !m_Module.IsVarkstell();
    auto null = [](unsigned width) { return NullMappedValue::Create(width, 0); };

    // The order of the AddReceivePDO calls gives receive PDOs 1 to 6. Layout: 8 button bits, 8
    // bits for switches 4 to 1, 6 null bits and switch 5, 8 null bits, then two 16-bit axes: 8
    // bytes.
    auto inputs = mapping->AddReceivePDO(false);
    const char* const tzlrButtons[] = {"_JS5_PB", "_JS4_PB", "_JS3_PB", "_JS2_PB", "_JS1_PB", nullptr, nullptr, nullptr};
    const char* const varkstellButtons[] = {"_PB2", "_PB1", nullptr, "_JS1_TR", "_PB6", "_PB5", "_PB4", "_PB3"};
    // Both tables hold eight entries, so either kind fills exactly one byte; a null entry becomes
    // a 1-bit null field.
    for (const char* button : tzlr ? tzlrButtons : varkstellButtons)
        inputs->ConnectValue(button ? BoolField(button) : null(1));
    // Backward bit before forward bit for each switch, from switch 4 down.
    for (int switchNumber = 4; switchNumber >= 1; --switchNumber) {
        inputs->ConnectValue(SwitchBit(mapping, switchNumber, false));
        inputs->ConnectValue(SwitchBit(mapping, switchNumber, true));
    }
    inputs->ConnectValue(null(6));
    inputs->ConnectValue(SwitchBit(mapping, 5, false));
    inputs->ConnectValue(SwitchBit(mapping, 5, true));
    inputs->ConnectValue(null(8));
    // Joystick 1's second axis comes before its first.
    inputs->ConnectValue(Optional(S(1), 16, [&] { return WordField("_JS1_2"); }));
    inputs->ConnectValue(Optional(P(1), 16, [&] { return WordField("_JS1_1"); }));
    ZeroOnHeartbeatLoss(inputs);

    // Joysticks 2 to 4: second axis, then first; joystick 5 the other way round.
    auto axis = [&](int joystick, int number) {
        return Optional(number == 1 ? P(joystick) : S(joystick), 16,
                        [&] { return WordField("_JS" + Number(joystick) + "_" + Number(number)); });
    };
    // Joysticks 2 and 3, two 16-bit axes each: 8 bytes; the next PDO does the same for joysticks 4
    // and 5.
    auto middleAxes = mapping->AddReceivePDO(false);
    for (int joystick : {2, 3}) {
        middleAxes->ConnectValue(axis(joystick, 2));
        middleAxes->ConnectValue(axis(joystick, 1));
    }
    ZeroOnHeartbeatLoss(middleAxes);
    auto lastAxes = mapping->AddReceivePDO(false);
    lastAxes->ConnectValue(axis(4, 2));
    lastAxes->ConnectValue(axis(4, 1));
    lastAxes->ConnectValue(axis(5, 1));
    lastAxes->ConnectValue(axis(5, 2));
    ZeroOnHeartbeatLoss(lastAxes);

    // Each row is one byte: 3 null bits and five first-axis bits, or 4 null bits and four
    // second-axis bits, since the last joystick has no second-axis error. Six rows, the TZLR
    // TransErr byte (null for Varkstell) and a null byte make 8 bytes.
    auto errors = mapping->AddReceivePDO(false);
    const struct {
        const char* name;
        bool first;
    } errorRows[] = {{"IntegrityErr1", true}, {"IntegrityErr2", false}, {"HiRangeErr1", true},
                     {"HiRangeErr2", false},  {"LoRangeErr1", true},    {"LoRangeErr2", false}};
    for (const auto& row : errorRows) {
        errors->ConnectValue(null(row.first ? 3 : 4));
        AddErrorBits(*errors, row.name, row.first ? 5 : 4, row.first ? &JoystickMappingBuilder::P : &JoystickMappingBuilder::S);
    }
    errors->ConnectValue(tzlr ? ByteField("TransErr") : null(8));
    errors->ConnectValue(null(8));

    // 3 + 5 and 4 + 4 bits of off-centre errors, one byte of push-button errors, 3 + 5 bits of
    // normalization errors and 32 null bits: 8 bytes, with a message id fixed to 0x1C0 plus the
    // node id.
    auto moreErrors = mapping->AddReceivePDO(false);
    moreErrors->ConnectValue(null(3));
    AddErrorBits(*moreErrors, "OffCenterErr1", 5, &JoystickMappingBuilder::P);
    moreErrors->ConnectValue(null(4));
    AddErrorBits(*moreErrors, "OffCenterErr2", 4, &JoystickMappingBuilder::S);
    if (tzlr) {
        moreErrors->ConnectValue(null(3));
        for (int button = 5; button >= 1; --button)
            moreErrors->ConnectValue(Optional(A(button), 1, [&] { return BoolField("PB" + Number(button) + "Err"); }));
    } else {
        // Varkstell: all eight button error bits, whatever the masks say.
        for (int button = 8; button >= 1; --button)
            moreErrors->ConnectValue(BoolField("PB" + Number(button) + "Err"));
    }
    moreErrors->ConnectValue(null(3));
    AddErrorBits(*moreErrors, "NormErr", 5, &JoystickMappingBuilder::A);
    moreErrors->ConnectValue(null(32));
    moreErrors->SetMessageId(0x1C0 + mapping->GetNodeId());

    // Four 16-bit raw values: 8 bytes. This PDO and the two error PDOs do not call
    // ZeroOnHeartbeatLoss, so they keep their values.
    auto rawValues = mapping->AddReceivePDO(false);
    for (const char* name : {"_RawA2D_1_Noninverted", "_RawA2D_1_Inverted", "_RawA2D_2_Noninverted", "_RawA2D_2_Inverted"})
        rawValues->ConnectValue(WordField(name));
    rawValues->SetMessageId(0x2C0 + mapping->GetNodeId());
}

void JoystickMappingBuilder::ZeroOnHeartbeatLoss(const std::shared_ptr<PDO_MessageMapping>& pdo)
{
    // Each call makes its own 64-bit zero source and its own heartbeat-lost signal for this part
    // and module; 64 bits matches the 8-byte receive PDOs that call it.
    auto zeros = std::make_shared<PDO_MessageMapping>(0, 0);
    zeros->ConnectValue(NullMappedValue::Create(64, 0));
    pdo->SetUpdateSignal(
        std::make_shared<CoreData::DeviceHeartbeatLostSignal>(m_Module.GetPartNumber(), m_Module.GetModuleNumber()));
    pdo->SetSourceMapping(zeros);
}
