#pragma once

#include "Control/model/CounterCheck.h"
#include "Control/speed/SpeedHistory.h"
#include "CoreData/Conditions/ICondition.h"
#include "CoreData/Datum.h"
#include "CoreData/Enumeration.h"
#include "CoreData/ITimer.h"
#include "CoreData/LocalDatum.h"
#include "CoreData/TimeFunctions.h"
#include "CoreData/Timestamped.h"
#include "CoreData/WriteCachedDatum.h"

#include <boost/signals2/connection.hpp>

#include <array>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <memory>

// Turns the truck's speed signal into the two speed-count items all spreading runs
// on, "CookedSpeedoCnts" and then "JumpStartSpeedoCnts", written on every processed
// sample. The source is chosen by "Config_SpdType": the hub's 16-bit pulse counter
// "SpeedoFeedbackCnts" (electronic or mechanical), or the J1939 wheel speed
// "J1939_WSpeed" integrated into synthetic counts; a simulated speed
// ("SimSpeedValue_KPH") can stand in for either while the truck stands. Alongside it
// publishes "VehicleMoving", "FunctionSpeedLimit", "OverspeedCondition", the speed
// once a second, a measured distance and, when "SpdDebugFlag" is on, a diagnostics
// file.
//
// All counts are 16-bit: a delta is (new - old) modulo 65536. Pulses per km of 0 or
// less, or not a finite number, means an uncalibrated speedometer: speed 0, no jump
// start, no distance; "SpeedoPulsePerDist" then holds 0 in place of a value that is
// not finite.
//
// A speed source that falls silent while pulses are present is noticed here, not
// left to a sample that may never come: the sample timer, which every 100 ms serves
// the simulation, is set while real pulses are present to the moment the no-pulse time
// runs out after the last sample (a wake-up per no-pulse time, not ten a second), and
// when no sample has arrived for the no-pulse time (the time between two pulses at 1 km/h, or 1 mph,
// plus 200 ms) the speed is lost. The J1939 reader's zero (a wheel speed of 0 that is
// not later than the one before it) loses the speed at once. A lost speed is published
// at once: "VehicleMoving" false, "Speed_KPH" 0. The first sample that arrives
// after the loss counts the silent gap as standing and sets the new reference, so
// the counts resume with the next sample and nothing of the gap is counted. So does
// the first step of a hub counter that showed no step for longer than the no-pulse
// time, when it is more than a truck setting off from rest drives in the step's time:
// a counter that froze while the wheel turned jumps by the whole stretch. A step within
// that is the truck setting off and counts; neither enters the averaged speed.
//
// The first sample of a source, J1939 too, only sets the reference at its own stamp;
// the cooked and jump-start stamps move on to it and so keep the clock's time.
//
// With every sample, before the two counts, it gives the closed loops' restarts the
// speed over a window long enough to be true ("JumpStartSpeedoWindow", SpeedHistory):
// the jump-start counts of the newest samples that measure the speed, never one short
// or sparse sample; the history starts afresh whenever the truck stands for the
// controllers.
//
// Every item except the in-process ones must exist in the data store; a missing one
// fails the constructor with Factory::InvalidName.
class SpeedoController {
public:
    using Sample = CoreData::Timestamped<int>;
    using TimerPtr = std::shared_ptr<CoreData::ITimer>;

    static constexpr int PublishIntervalMs = 1000;
    static constexpr int SampleIntervalMs = 100;
    static constexpr int DistanceIntervalMs = 500;
    static constexpr int RingSize = 10;
    // Up to this many pulses per km the pulses-present test goes by time, above it by count.
    static constexpr double TimeBasedPulsesLimit = 12428.0;
    // No truck drives faster: a step of the hub's counter beyond what this speed gives
    // (CounterCheck's reach) is no distance.
    static constexpr double FastestKph = 200.0;
    // The least span of the restarts' speed window on the hub's counter: its frames may
    // reach the bus tens of milliseconds after the hub counted.
    static constexpr std::int64_t HubWindowLeastNs = 1000000000;
    // The diagnostics file, under COREDATA_ROOT.
    static constexpr const char* DiagnosticsPath = "/8350/Logs/SpdDiag";

    // The timers come from CoreData::TimerFactory (publish 1000 ms, sample 100 ms,
    // distance 500 ms, all repeating); the clock gives "now".
    SpeedoController(TimerPtr publishTimer, TimerPtr sampleTimer, TimerPtr distanceTimer,
                     std::shared_ptr<ITimeProvider> clock);
    SpeedoController(const SpeedoController&) = delete;
    SpeedoController& operator=(const SpeedoController&) = delete;
    // Takes its handlers off the timers, which stay with their creator.
    ~SpeedoController();

    // Writes 0.0 to "Speed_KPH" and nothing else: the speed is published again
    // only once it changes.
    void ResetCounts();

private:
    using BoolItem = std::shared_ptr<CoreData::Datum<bool>>;
    using DoubleItem = std::shared_ptr<CoreData::Datum<double>>;
    using CachedSample = std::shared_ptr<CoreData::WriteCachedDatum<Sample>>;
    using CachedBool = std::shared_ptr<CoreData::WriteCachedDatum<bool>>;

    struct RingEntry {
        int counts = 0;
        timespec time{0, 0};
    };

    void ConnectHandlers();
    void SetupSpeedType(int type);
    void OnRawSpeedCounts(const Sample& sample);
    // The counts a minute of the fastest truck, for the hub counter's check.
    std::uint32_t HubReachCountsPerMinute() const;
    // The hub's counter showed no step for longer than the no-pulse time before the
    // current sample.
    bool StoodStill() const;
    // The step to `count` after the counter stood still is no more than a truck setting
    // off from rest drives in the step's time.
    bool SettingOff(std::uint16_t count) const;
    // The two debug lines of a new reference: the raw and the cooked sample.
    void LogSynchronised();
    void OnJ1939Speed(const Sample& sample);
    // The first wheel speed of the source sets the reference at its own stamp.
    void SynchroniseJ1939(const timespec& stamp);
    void IntegrateJ1939Speed();
    void ProcessSpeedSample();
    void ProcessRealCounts(unsigned delta, const timespec& interval);
    // False when the simulated interval is zero and nothing may be published.
    bool ProcessSimulatedCounts(bool& moving);
    void Publish(bool moving);
    // Whether pulses are present with the sample stamped `at`.
    bool PulsesPresent(unsigned delta, const timespec& at);
    // The jump-start counts the sample adds.
    unsigned AdvanceJumpStart(unsigned delta, const timespec& interval);
    double AverageSpeed(unsigned delta, const timespec& interval);
    void ResetAverage();
    void CheckOverspeed();

    void OnSimulationChanged(bool requested);
    void OnSimSpeedValueChanged(double value);
    void AdvanceSimulation();
    void StopSimulation();
    void OnSampleTimer();
    // Runs every sample period while a simulation runs; while real pulses are present,
    // once when the no-pulse time would run out.
    void UpdateSampleTimer();
    // Real pulses are present and the speed is not lost: silence is looked for.
    bool WatchingSilence() const;
    void CheckSilence();
    void ArmSilenceCheck();
    void LoseSpeed();
    // A sample arrived from the speed source. True for the first after a lost speed,
    // which counts the gap since the last reference as standing.
    bool Arrived();

    void OnDebugFlagChanged(bool on);
    void WriteDiagnosticRow();
    void OnBlastActiveChanged(bool active);
    void OnMeasureDistanceActive(bool active);
    void OnDistanceMeasureEnabled(bool enabled);
    void OnDistanceTimer();
    void OnUnitSystemChanged(int unitSystem);
    void UpdatePulseTimeout(double pulsesPerKm);
    void OnSpeedTimer();
    void PublishSpeed();

    // The restarts' window (SpeedHistory) on the wheel speed, whose frames say the speed
    // of now: it gives no more than the newest frame's speed (or the jump-start speed,
    // below which its counts never go), so that one that reaches back into a stretch of
    // braking, within its counts' reach, does not either.
    void CapToNewestSpeed(SpeedWindow& window) const;
    // A moving truck's jump-start counts never run below the jump-start speed: its window
    // gives no less than that speed, short as it may be (a sparse hub's count or two since
    // the truck slowed down).
    void FloorAtJumpStartSpeed(SpeedWindow& window) const;
    // speed(d, t) in km/h; 0 for a zero interval or an uncalibrated speedometer.
    double Speed(double counts, const timespec& interval) const;
    bool Calibrated() const { return m_PulsesPerKm > 0.0; }
    // Pulses that `kph` gives over the interval (its whole milliseconds) at the current
    // pulses per km.
    double PulsesAt(double kph, const timespec& interval) const;
    double PulsesAt(double kph, std::int64_t milliseconds) const;

    TimerPtr m_PublishTimer;
    TimerPtr m_SampleTimer;
    // The simulation's period: the sample timer's interval as made.
    int m_SamplePeriodMs = 100;
    TimerPtr m_DistanceTimer;
    std::shared_ptr<ITimeProvider> m_Clock;
    std::ofstream m_Diagnostics;

    CachedSample m_JumpStartCounts;
    std::shared_ptr<CoreData::WriteCachedDatum<SpeedWindow>> m_SpeedWindowItem;
    CachedSample m_CookedCounts;
    CachedSample m_RawCounts;
    CachedBool m_VehicleMovingItem;
    DoubleItem m_SpeedKph;
    DoubleItem m_SimSpeedValue;
    std::shared_ptr<CoreData::WriteCachedDatum<int>> m_SpeedType;
    CachedBool m_PullUp;
    DoubleItem m_PulsePerDist;
    BoolItem m_DebugFlag;
    CoreData::ConditionPtr m_SimCondition;
    BoolItem m_FunctionSpeedLimit;
    BoolItem m_BlastActiveItem;
    BoolItem m_SimSpeedError;
    std::shared_ptr<Enumeration<UnitSystem>> m_UnitSystemItem;
    DoubleItem m_AxlePulses;
    DoubleItem m_JumpStartSpeedItem;
    BoolItem m_PulseTracking;
    std::shared_ptr<CoreData::WriteCachedDatum<double>> m_SpeedoPulses;
    CachedBool m_Overspeed;
    BoolItem m_MeasureDistanceActive;
    BoolItem m_DistanceMeasureEnabled;
    DoubleItem m_DistanceMeasured;
    CachedSample m_J1939Speed;
    std::shared_ptr<CoreData::LocalDatum<bool>> m_MechEnabled;
    std::shared_ptr<CoreData::LocalDatum<bool>> m_ElecEnabled;
    CachedBool m_J1939Inactive;
    DoubleItem m_OverspeedLimitItem;
    boost::signals2::scoped_connection m_SimConnection;

    // Samples.
    // Judges the hub counter's samples as the valve counters' are: only those from the
    // bus, no step over a restart of the hub (its start-up item changed) or beyond reach.
    CounterCheck m_HubCheck{"SpeedoFeedbackCnts", "a truck drives"};
    Sample m_Raw;
    std::uint16_t m_LastRawCount = 0;
    timespec m_LastRawTime{0, 0};
    // The stamp of the hub counter's last step, or of its reference.
    timespec m_LastCountStamp{0, 0};
    // False from a re-taken reference of the hub counter to its first step.
    bool m_MeasureFromReference = true;
    // The step over lost frames is booked: it measures no speed, nor does the step
    // after it (its frame may have reached the program late).
    bool m_GapStep = false;
    Sample m_Cooked;
    Sample m_JumpStart;
    // What the jump-start speed gave since the truck moved that no count added yet, less
    // than a count, and the jump-start counts added since the truck's own count before.
    double m_JumpStartCarry = 0.0;
    unsigned m_JumpStartSincePulse = 0;
    double m_InstantSpeed = 0.0;

    // Simulation.
    double m_SimSpeed = 0.0;
    double m_SimAccumulator = 0.0;
    // The fraction of a millisecond the simulation's intervals left over so far.
    std::int64_t m_SimFractionNs = 0;
    Sample m_Sim;
    std::uint16_t m_LastSimCount = 0;
    timespec m_LastSimTime{0, 0};
    timespec m_LastAdvance{0, 0};

    // J1939.
    Sample m_StoredWheelSpeed;
    timespec m_IntegrationBase{0, 0};
    double m_SyntheticAccumulator = 0.0;
    // The fraction of a millisecond the integrated intervals left over so far: each
    // wheel speed counts over whole milliseconds, and none is lost between them.
    std::int64_t m_IntegrationFractionNs = 0;
    Sample m_Synthetic;

    // Flags.
    bool m_J1939Mode = false;
    bool m_RawSynchronised = false;
    bool m_J1939Synchronised = false;
    bool m_SimRequested = false;
    bool m_SimRunning = false;
    bool m_BlastActive = false;
    bool m_DiagnosticsEnabled = false;
    bool m_PulsesPresent = false;
    bool m_VehicleMoving = false;
    bool m_LastSpeedLimit = false;

    // Copies of settings.
    double m_PulsesPerKm = 0.0;
    // The setting as it was read, which m_PulsesPerKm holds only when it is finite.
    double m_PulsesPerKmSetting = 0.0;
    bool m_PulsesPerKmKnown = false;
    double m_JumpStartSpeed = 0.0;
    int m_UnitSystem = 0;
    int m_MovingThreshold = 5;
    timespec m_NoPulseTimeout{0, 0};
    // The no-pulse time for any calibration, above the count-based limit too; until a
    // calibration gives one, the time at 3600 pulses per km.
    timespec m_SilenceTimeout{1, 200000000};
    double m_OverspeedLimit = 0.0;

    double m_Speed = 0.0;
    double m_LastPublishedSpeed = 0.0;
    double m_Distance = 0.0;
    std::uint16_t m_DistanceReference = 0;

    // Silent source: when the last sample arrived (the clock's time), and whether the
    // speed was lost since.
    timespec m_LastArrival{0, 0};
    bool m_SpeedLost = false;
    // The loss was of a live speed and was logged.
    bool m_LossLogged = false;

    // Pulses-present test.
    timespec m_LastPulseTime{0, 0};
    bool m_LastPulseTimeSet = false;
    bool m_TimeBasedPresent = false;
    bool m_CountBasedPresent = false;

    // The samples the restarts' speed window is taken over.
    SpeedHistory m_History;

    // Averaging ring.
    std::array<RingEntry, RingSize> m_Ring{};
    int m_RingIndex = 0;
    int m_RingFill = 0;
    bool m_ZeroSeen = false;
};
