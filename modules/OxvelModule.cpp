/*
 * Builds the CANopen mapping of the Oxvel grip and conditions what the grip sends. Three receive
 * PDOs bring buttons, the interlock bit, raw X, Y and Z axes and two three-button clusters; when
 * the grip's heartbeat is lost, each decodes a fixed fallback frame instead. Raw axis samples go
 * through OnAxisSample, which writes 0 during an emergency or a boot and holds the scaled axes at
 * 0 after start-up while any axis started off centre. The interlock passes a similar start-up
 * check. CheckZone runs a timer that sets the zone error when an axis stays off zero without the
 * interlock held.
 */
#include "modules/OxvelModule.h"

#include "CAN/BindableMappedValue.h"
#include "CAN/BitfieldMappedValue.h"
#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/CANOpen/SDO_Builder.h"
#include "CAN/IDeviceManager.h"
#include "CAN/MappedConstant.h"
#include "CAN/MomentaryMappedValue.h"
#include "CAN/NullMappedValue.h"
#include "CAN/RegisteredDeviceSerialNumberMappedValue.h"
#include "CAN/RegisteredDeviceVersionMappedValue.h"
#include "CoreData/Factory.h"
#include "CoreData/RegisteredDevices/DeviceHeartbeatLostSignal.h"
#include "CoreData/TimerFactory.h"
#include "modules/GripClusterMappedValue.h"
#include "modules/ModuleDiagnostics.h"
#include "modules/ModuleVisitor.h"

#include <string>
#include <vector>

namespace {

const char* const Pushbuttons =
    "PB1-Upper Zone,PB2-Lower Zone,PB3-Green PB,PB4-Blue PB,PB5-White PB,PB6-Red PB,PB7-Orange PB,"
    "PB8-Top Left Cluster PB,PB9-Center Left Cluster PB,PB10-Bottom Left Cluster PB,PB11-Top Right Cluster PB,"
    "PB12-Center Right Cluster PB,PB13-Bottom Right Cluster PB";

// The Z axis's neutral band (raw counts, inclusive) and neutral point.
constexpr unsigned ZNeutralLow = 457;
constexpr unsigned ZNeutralHigh = 567;
constexpr int ZNeutral = 512;

// Worked values: raw 612 gives 612 − 512 = 100, times 64 is 6400; raw 400 gives −112, times 64 is
// −7168. Raw 0 to 1023 maps to −32768 to 32704.
int ScaleZ(std::uint16_t raw)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(raw - ZNeutral)) * 64;
}

bool ZOffCentre(std::uint16_t raw)
{
    // The band edges count as centred: 457 and 567 are neutral, while 456 and 568 are off centre.
    return raw < ZNeutralLow || raw > ZNeutralHigh;
}

// A PDO that is never on the bus, whose frame is the given payload; the grip's receive
// PDOs decode it when the grip's heartbeat is lost.
std::shared_ptr<PDO_MessageMapping> Fallback(std::initializer_list<std::shared_ptr<MappedValue>> fields)
{
    auto fallback = std::make_shared<PDO_MessageMapping>(0, 0);
    // The fields, in order, make up the fallback payload, so their widths must add up to the PDO's
    // 64 bits.
    for (const auto& field : fields)
        fallback->ConnectValue(field);
    return fallback;
}

} // namespace

OxvelModule::OxvelModule()
    : Module(PartNumber, 1),
      m_InterlockBit(std::make_shared<CoreData::DiscreteDatum<bool>>()),
      m_InterlockBitField(ConcreteMappedDatum<bool>::Create(m_InterlockBit, 1)),
      m_Interlock(CoreData::WriteCachedDatum<bool>::GetLocal("OxvelInterlock")),
      m_Reboot(CoreData::WriteCachedDatum<bool>::GetLocal("OxvelReboot")),
      m_EmergencyCode(CoreData::WriteCachedDatum<int>::GetLocal("EmergencyErrorCode")),
      m_Error(CoreData::Factory::latest()->Get<bool>("OxvelError")),
      m_Preop(CoreData::WriteCachedDatum<bool>::GetLocal("OxvelPreop")),
      m_XRaw(CoreData::WriteCachedDatum<int>::GetLocal("OxvelXAxis_RawA2D")),
      m_YRaw(CoreData::WriteCachedDatum<int>::GetLocal("OxvelYAxis_RawA2D")),
      m_ZRaw(CoreData::WriteCachedDatum<int>::GetLocal("OxvelZAxis_RawA2D")),
      m_XAxis(CoreData::WriteCachedDatum<int>::GetLocal("OxvelXAxis")),
      m_YAxis(CoreData::WriteCachedDatum<int>::GetLocal("OxvelYAxis")),
      m_ZAxis(CoreData::WriteCachedDatum<int>::GetLocal("OxvelZAxis")),
      m_ZoneError(CoreData::WriteCachedDatum<bool>::Get("OxvelZoneError")),
      m_ZoneTimer(CoreData::TimerFactory::Make(ZoneMilliseconds, false)),
      m_Diagnostics(std::make_unique<ModuleDiagnostics>("MonitorOxvel" + std::to_string(GetModuleNumber()),
                                                        [this](ModuleMonitor& monitor) { AddMonitoredItems(monitor); }))
{
    // The interlock bit is fed from the button frame, and every sample that reaches its handler
    // re-runs the interlock check.
    m_InterlockBit->changed = [this](CoreData::Datum<bool>&, const bool&) { OnInterlockSample(); };
    m_Reboot->changed = [this](CoreData::Datum<bool>&, const bool& booting) { OnRebootChanged(booting); };
    m_EmergencyCode->changed = [this](CoreData::Datum<int>&, const int& code) {
        OnEmergencyCode(static_cast<std::uint32_t>(code));
    };
    m_Preop->changed = [this](CoreData::Datum<bool>&, const bool& preop) { OnPreopChanged(preop); };
    // Raw items are narrowed to int16: X and Y are used as signed values, while Z is turned back
    // into an unsigned raw count in OnZAxisSample.
    m_XRaw->changed = [this](CoreData::Datum<int>&, const int& raw) { OnXAxisSample(static_cast<std::int16_t>(raw)); };
    m_YRaw->changed = [this](CoreData::Datum<int>&, const int& raw) { OnYAxisSample(static_cast<std::int16_t>(raw)); };
    m_ZRaw->changed = [this](CoreData::Datum<int>&, const int& raw) { OnZAxisSample(static_cast<std::int16_t>(raw)); };

    // The timer starts disabled and CheckZone enables it; when it fires it only sets the zone
    // error, which only CheckZone clears.
    m_ZoneTimer->SetEnabled(false);
    m_ZoneTimer->handler = [zoneError = m_ZoneError](CoreData::ITimer&) { zoneError->Write(true); };
}

OxvelModule::~OxvelModule()
{
    // Diagnostics go first because their callback captures this, and clearing the timer handler
    // stops a late fire from writing the zone error.
    m_Diagnostics.reset();
    m_ZoneTimer->handler = nullptr;
}

void OxvelModule::Accept(ModuleVisitor& visitor)
{
    visitor.VisitOxvelModule(*this);
}

// Returns the axes and the interlock to their start-up checks. The sampleSeen flags stay set, so
// the next sample of each axis initialises it straight away.
void OxvelModule::Reset()
{
    for (AxisState* axis : {&m_X, &m_Y, &m_Z}) {
        axis->offCentre = false;
        axis->initialised = false;
    }
    m_HoldAxesAtZero = false;
    m_InterlockInitialised = false;
    m_InterlockError = false;
}

bool OxvelModule::LockedOut()
{
    // The lockout holds while an emergency code is non-zero or the node is booting.
    return m_Emergency || m_Reboot->Read();
}

void OxvelModule::OnEmergencyCode(std::uint32_t code)
{
    // Any non-zero code zeroes all three axes and raises OxvelError, while code 0 clears both.
    // Either way the start-up checks restart.
    if (code != 0) {
        m_Emergency = true;
        m_Error->Write(true);
        m_XAxis->Write(0);
        m_YAxis->Write(0);
        m_ZAxis->Write(0);
    } else {
        m_Emergency = false;
        m_Error->Write(false);
    }
    Reset();
}

void OxvelModule::OnRebootChanged(bool booting)
{
    // At the end of a boot the interlock is judged again at once, without waiting for the next
    // bit.
    if (booting)
        Reset();
    else
        OnInterlockSample();
}

void OxvelModule::OnPreopChanged(bool preoperational)
{
    // Leaving pre-operational writes code 0, and the code's handler then clears the emergency
    // lockout and OxvelError.
    if (!preoperational)
        m_EmergencyCode->Write(0);
}

void OxvelModule::OnInterlockSample()
{
    auto interlockError = CoreData::WriteCachedDatum<bool>::Get("OxvelInterlockError");
    if (LockedOut()) {
        m_Interlock->Write(false);
        return;
    }
    // Normal running: the interlock item follows the bit, and the zone is checked.
    if (!m_InterlockError && m_InterlockInitialised) {
        m_Interlock->Write(m_InterlockBit->Read());
        CheckZone();
        return;
    }
    // The first sample is only noted; later samples judge the start-up state.
    if (!m_InterlockSampleSeen) {
        m_InterlockSampleSeen = true;
        m_Interlock->Write(false);
        return;
    }
    // A released interlock passes the check and clears the error. One held at start-up raises
    // OxvelInterlockError, and every later sample comes back to this path until a released one is
    // seen.
    const bool held = m_InterlockBit->Read();
    if (!held) {
        m_InterlockError = false;
        interlockError->Write(false);
    } else if (!m_InterlockInitialised) {
        m_InterlockError = true;
        interlockError->Write(true);
    }
    // Even a passing sample leaves the interlock false here; the next sample takes the normal
    // path.
    m_InterlockInitialised = true;
    m_Interlock->Write(false);
}

void OxvelModule::OnAxisSample(AxisState& axis, const IntItem& item, bool offCentre, int scaled, int scaledInBand)
{
    if (LockedOut()) {
        item->Write(0);
        return;
    }
    // The normal path is taken only once every axis is initialised and the hold is off; only there
    // does Z report 0 inside its neutral band.
    if (m_X.initialised && m_Y.initialised && m_Z.initialised && !m_HoldAxesAtZero) {
        item->Write(scaledInBand);
        CheckZone();
        return;
    }
    // The first sample of an axis is only noted; the second records whether it is off centre and
    // marks the axis initialised.
    if (!axis.sampleSeen) {
        axis.sampleSeen = true;
    } else {
        axis.offCentre = offCentre;
        axis.initialised = true;
    }
    UpdateStartError();
    // Outside normal running the full scaled value goes out, without Z's band, unless the hold is
    // on.
    item->Write(m_HoldAxesAtZero ? 0 : scaled);
}

void OxvelModule::OnXAxisSample(std::int16_t value)
{
    // X and Y have no neutral band: any non-zero value counts as off centre, and the scale is 32,
    // so 100 becomes 3200.
    OnAxisSample(m_X, m_XAxis, value != 0, value * 32, value * 32);
}

void OxvelModule::OnYAxisSample(std::int16_t value)
{
    OnAxisSample(m_Y, m_YAxis, value != 0, value * 32, value * 32);
}

void OxvelModule::OnZAxisSample(std::int16_t value)
{
    const auto raw = static_cast<std::uint16_t>(value);
    // The band test is made twice: once for the start-up off-centre flag and once for the in-band
    // value used in normal running.
    OnAxisSample(m_Z, m_ZAxis, ZOffCentre(raw), ScaleZ(raw), ZOffCentre(raw) ? ScaleZ(raw) : 0);
}

void OxvelModule::UpdateStartError()
{
    const bool allInitialised = m_X.initialised && m_Y.initialised && m_Z.initialised;
    // The hold is set only once all three axes are initialised, and it clears when later samples
    // leave every axis centred.
    m_HoldAxesAtZero = allInitialised && (m_X.offCentre || m_Y.offCentre || m_Z.offCentre);
}

void OxvelModule::CheckZone()
{
    // A held interlock or all axes at 0 resets the zone: the error is cleared and the timer is
    // stopped. Otherwise the timer is enabled only on the first off-zero sample, so later samples
    // do not restart it.
    if (m_Interlock->Read() || (m_XAxis->Read() == 0 && m_YAxis->Read() == 0 && m_ZAxis->Read() == 0)) {
        m_ZoneError->Write(false);
        m_ZoneTimer->SetEnabled(false);
        m_ZoneTimerIdle = true;
    } else if (m_ZoneTimerIdle) {
        m_ZoneTimer->SetEnabled(true);
        m_ZoneTimerIdle = false;
    }
}

void OxvelModule::AddMonitoredItems(ModuleMonitor& monitor) const
{
    const std::string prefix = "Oxvel" + std::to_string(GetModuleNumber()) + "_";
    // Fourteen items, PB0 to PB13, where PB0 is the button that shares the interlock bit.
    for (int button = 0; button <= 13; ++button)
        monitor.AddBool(prefix + "PB" + std::to_string(button));
    // The axes are monitored under their shared names, without the module prefix.
    for (const char* axis : {"OxvelXAxis", "OxvelYAxis", "OxvelZAxis", "OxvelXAxis_RawA2D", "OxvelYAxis_RawA2D",
                             "OxvelZAxis_RawA2D"})
        monitor.AddInt(axis);
}

std::shared_ptr<CANOpenMapping> OxvelModule::CreateMapping(std::shared_ptr<IDeviceManager> devices)
{
    const std::string prefix = "Oxvel" + std::to_string(GetModuleNumber()) + "_";
    const CoreData::RegisteredDevice device = devices->GetDeviceByModuleNumber(PartNumber, GetModuleNumber());
    auto mapping = MakeNodeMapping(devices, true, true);

    mapping->AddSDO(SDO_Builder::Upload(0x1018).SwapIndexBytes().SetSubIndex(4).SetValue(
        std::make_shared<RegisteredDeviceSerialNumberMappedValue>(device, devices)));
    mapping->AddSDO(SDO_Builder::Upload(0x100A).SwapIndexBytes().SetValue(
        std::make_shared<RegisteredDeviceVersionMappedValue>(device, devices, 32, true)));
    auto download = [&mapping](int index, int subIndex, unsigned width, unsigned long value) {
        mapping->AddSDO(SDO_Builder::Download(index).SwapIndexBytes().SetSubIndex(subIndex).SetValue(
            MappedConstant::Create(width, value)));
    };
    for (int pdo = 0x1800; pdo <= 0x1805; ++pdo)
        download(pdo, 5, 16, 1000); // event time of the grip's PDOs, ms
    // Sub-index 1 of a PDO communication object is its COB-ID, set here for the fifth and sixth
    // PDOs.
    download(0x1804, 1, 32, 0x1CA);
    download(0x1805, 1, 32, 0x2CA);
    for (int input : {3, 4, 5})
        download(0x6421, input, 8, 4); // interrupt on a delta
    download(0x6423, 0, 8, 1);          // interrupts on
    download(0x6426, 1, 32, 32);        // the delta
    download(0x6426, 2, 32, 32);

    // Each button is a momentary item named with the module prefix and tied to the mapping's
    // communicating state.
    auto button = [&](int number) {
        return MomentaryMappedValue::Create(prefix + "PB" + std::to_string(number), mapping->Communicating, true);
    };
    // On heartbeat loss the PDO takes its fallback as its source and updates on this module's
    // heartbeat-lost signal.
    auto onHeartbeatLost = [this](const std::shared_ptr<PDO_MessageMapping>& pdo,
                                  std::shared_ptr<PDO_MessageMapping> fallback) {
        pdo->SetSourceMapping(fallback);
        pdo->SetUpdateSignal(std::make_shared<CoreData::DeviceHeartbeatLostSignal>(PartNumber, GetModuleNumber()));
    };

    // Layout: PB2, the shared PB0/interlock bit, then PB1, PB5, PB4, PB3, PB7 and PB6, then 56
    // null bits, which makes 64 bits.
    auto buttons = mapping->AddReceivePDO(true);
    buttons->ConnectValue(button(2));
    const std::vector<std::shared_ptr<MappedValue>> interlockTargets = {button(0), m_InterlockBitField};
    // One frame bit feeds two targets: each gets a Bits value of its own size with the same time
    // stamp, so PB0 and the interlock always agree.
    buttons->ConnectValue(BindableMappedValue::Create(1, [interlockTargets](unsigned long bit, const timespec& time) {
        for (const auto& target : interlockTargets) {
            Bits field(target->GetSize(), bit);
            target->Assign(field, time);
        }
    }));
    for (int number : {1, 5, 4, 3, 7, 6})
        buttons->ConnectValue(button(number));
    buttons->ConnectValue(NullMappedValue::Create(56, 0));
    // The all-zero fallback releases every button and the interlock.
    onHeartbeatLost(buttons, Fallback({MappedConstant::Create(32, 0), MappedConstant::Create(32, 0)}));

    auto rawAxis = [](const char* name) {
        return ConcreteMappedDatum<int>::Create(CoreData::LocalFactory::GetDatum<int>(name, false), 16);
    };
    // Bits 0, 1 and 2 of a 16-bit field go to the three buttons in the order given.
    auto cluster = [&](std::initializer_list<int> bit0To2) {
        auto bits = std::make_shared<BitfieldMappedValue>(16, false);
        unsigned bit = 0;
        for (int number : bit0To2)
            bits->Add(bit++, std::shared_ptr<MappedValue>(button(number)));
        return std::make_shared<GripClusterMappedValue>(bits);
    };
    // Layout: X, Y, the left cluster and Z, each 16 bits, which makes 64 bits.
    auto axes = mapping->AddReceivePDO(true);
    axes->ConnectValue(rawAxis("OxvelXAxis_RawA2D"));
    axes->ConnectValue(rawAxis("OxvelYAxis_RawA2D"));
    axes->ConnectValue(cluster({10, 9, 8}));
    axes->ConnectValue(rawAxis("OxvelZAxis_RawA2D"));
    // In the fallback, X and Y read 0 and Z reads ZNeutral, so all three axes are centred.
    onHeartbeatLost(axes, Fallback({MappedConstant::Create(32, 0), MappedConstant::Create(16, 1024),
                                    MappedConstant::Create(16, ZNeutral)}));

    auto rightCluster = mapping->AddReceivePDO(true);
    rightCluster->ConnectValue(cluster({11, 12, 13}));
    rightCluster->ConnectValue(NullMappedValue::Create(48, 0));
    // Fallback widths are 16 + 32 + 16, matching the cluster field and its 48 null bits.
    onHeartbeatLost(rightCluster, Fallback({MappedConstant::Create(16, 1024), MappedConstant::Create(32, 0),
                                            MappedConstant::Create(16, 0)}));

    mapping->SetEmergencyItem(m_EmergencyCode);
    mapping->SetBootStateItem(m_Reboot);
    // The boot state also drives OxvelPreop, and its falling edge clears the emergency code in
    // OnPreopChanged.
    mapping->BootState.connect([preop = m_Preop](bool booting) { preop->Write(booting); });
    // The button names are written to the data store each time the mapping is built.
    CoreData::Factory::latest()->Get<std::string>("OxvelPushbuttons")->Write(Pushbuttons);
    return mapping;
}
