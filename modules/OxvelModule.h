#pragma once

#include "modules/Module.h"

#include "CAN/ConcreteMappedDatum.h"
#include "CoreData/Datum.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/ITimer.h"
#include "CoreData/WriteCachedDatum.h"

#include <cstdint>
#include <memory>

class ModuleDiagnostics;
class ModuleMonitor;

// The Oxvel joystick grip (part 738120, always module 1): three axes and fourteen push
// buttons "Oxvel1_PB0" to "Oxvel1_PB13", PB0 being the interlock. The raw axes
// ("OxvelXAxis_RawA2D" ...) become the scaled axes "OxvelXAxis", "OxvelYAxis" and
// "OxvelZAxis" (X, Y: raw × 32; Z: 0 in 457..567, else (raw − 512) × 64):
// - start-up neutral check: after the very first sample, each axis delivers one
//   validating sample; if any is off neutral then, all three read 0 until the latest
//   samples of all three are neutral together;
// - lock-out: while an emergency code is active ("OxvelError") or the grip boots
//   ("OxvelReboot"), the axes read 0 and the interlock false; both start the checks anew;
// - interlock: the first sample is ignored, the next validates it; a button found held
//   sets "OxvelInterlockError" and is refused until a sample shows it released; from
//   then on "OxvelInterlock" follows the button;
// - zone: an axis off 0 for 3 s without the interlock held sets "OxvelZoneError";
//   holding the interlock or all axes back at 0 clears it.
// When the grip's heartbeat is lost its PDOs decode a released, neutral payload.
class OxvelModule : public Module {
public:
    static constexpr unsigned int PartNumber = 738120;
    static constexpr int ZoneMilliseconds = 3000;

    OxvelModule();
    ~OxvelModule() override;

    void Accept(ModuleVisitor& visitor) override;
    std::shared_ptr<CANOpenMapping> CreateMapping(std::shared_ptr<IDeviceManager> devices) override;

    void OnInterlockSample();
    void OnRebootChanged(bool booting);
    void OnEmergencyCode(std::uint32_t code);
    void OnPreopChanged(bool preoperational);
    void OnXAxisSample(std::int16_t value);
    void OnYAxisSample(std::int16_t value);
    void OnZAxisSample(std::int16_t value);

private:
    using BoolItem = std::shared_ptr<CoreData::WriteCachedDatum<bool>>;
    using IntItem = std::shared_ptr<CoreData::WriteCachedDatum<int>>;

    // One axis's start-up evaluation.
    struct AxisState {
        bool offCentre = true;
        bool sampleSeen = false;
        bool initialised = false;
    };

    void AddMonitoredItems(ModuleMonitor& monitor) const;
    void Reset();
    bool LockedOut();
    // The axis's sample: lock-out, normal operation or start-up evaluation.
    void OnAxisSample(AxisState& axis, const IntItem& item, bool offCentre, int scaled, int scaledInBand);
    void UpdateStartError();
    void CheckZone();

    AxisState m_X;
    AxisState m_Y;
    AxisState m_Z;
    bool m_HoldAxesAtZero = true;
    bool m_InterlockSampleSeen = false;
    bool m_InterlockInitialised = false;
    bool m_InterlockError = true;
    bool m_Emergency = false;
    bool m_ZoneTimerIdle = true;

    std::shared_ptr<CoreData::DiscreteDatum<bool>> m_InterlockBit;
    std::shared_ptr<ConcreteMappedDatum<bool>> m_InterlockBitField;
    BoolItem m_Interlock;
    BoolItem m_Reboot;
    IntItem m_EmergencyCode;
    std::shared_ptr<CoreData::Datum<bool>> m_Error;
    BoolItem m_Preop;
    IntItem m_XRaw;
    IntItem m_YRaw;
    IntItem m_ZRaw;
    IntItem m_XAxis;
    IntItem m_YAxis;
    IntItem m_ZAxis;
    BoolItem m_ZoneError;
    std::shared_ptr<CoreData::ITimer> m_ZoneTimer;
    // "MonitorOxvel1": the buttons and the axes.
    std::unique_ptr<ModuleDiagnostics> m_Diagnostics;
};
