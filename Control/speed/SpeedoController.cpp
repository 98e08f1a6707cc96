#include "Control/speed/SpeedoController.h"

#include "Control/model/Milliseconds.h"

#include "CoreData/Conditions/ValueConditionBuilders.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/Units/Unit.h"
#include "kit/Log.h"
#include "kit/Settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

using Sample = SpeedoController::Sample;

constexpr int CountModulus = 65536;
constexpr int MetricMovingThreshold = 5;
// About 5 mph; the speed itself is always km/h.
constexpr int EnglishMovingThreshold = 8;
constexpr double MsPerHour = 3600000.0;
constexpr double NsPerHour = MsPerHour * 1e6;

CoreData::Factory& Store() { return *CoreData::Factory::latest(); }

// Whole milliseconds of an interval together with the fraction of a millisecond that
// the intervals before it left over, which then holds this one's: a run of intervals
// counts every millisecond it spans.
std::int64_t CarriedMs(const timespec& t, std::int64_t& fractionNs)
{
    const std::int64_t ns = TimespecToNanoseconds(t) + fractionNs;
    fractionNs = ns % 1000000;
    return ns / 1000000;
}

// |to - from|, and whether `to` is strictly later.
bool Interval(timespec& out, const timespec& from, const timespec& to)
{
    return TimespecSubtract(&out, &from, &to) != 0;
}

void Advance(timespec& stamp, const timespec& by) { TimespecAdd(&stamp, &stamp, &by); }

std::uint16_t Delta(int newCount, int oldCount)
{
    return static_cast<std::uint16_t>(static_cast<unsigned>(newCount - oldCount));
}

int AddCounts(int value, unsigned delta) { return static_cast<int>((static_cast<unsigned>(value) + delta) % CountModulus); }

// Keeps a count accumulator within one turn of the 16-bit counter. Whole turns are
// taken off, so the fraction and every later delta stay the same, and the double
// never grows past what converts to an int.
void WrapAccumulator(double& accumulator)
{
    if (!std::isfinite(accumulator)) {
        accumulator = 0.0;
        return;
    }
    if (accumulator >= CountModulus || accumulator < 0.0)
        accumulator -= std::floor(accumulator / CountModulus) * CountModulus;
}

// A pulse count worked out in double, as the unsigned 16-bit count it stands for:
// 0 for a negative, infinite or undefined value.
unsigned WholeCounts(double counts)
{
    if (!(counts > 0.0) || !std::isfinite(counts))
        return 0;
    constexpr double Limit = 9007199254740992.0; // 2^53: every integer below it is exact
    if (counts >= Limit)
        counts = std::fmod(counts, Limit);
    return static_cast<unsigned>(static_cast<std::uint64_t>(counts) % CountModulus);
}

bool SameSetting(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

} // namespace

SpeedoController::SpeedoController(TimerPtr publishTimer, TimerPtr sampleTimer, TimerPtr distanceTimer,
                                   std::shared_ptr<ITimeProvider> clock)
    : m_PublishTimer(std::move(publishTimer)),
      m_SampleTimer(std::move(sampleTimer)),
      m_DistanceTimer(std::move(distanceTimer)),
      m_Clock(std::move(clock))
{
    m_JumpStartCounts = CoreData::WriteCachedDatum<Sample>::GetLocal("JumpStartSpeedoCnts");
    m_SpeedWindowItem = CoreData::WriteCachedDatum<SpeedWindow>::GetLocal(SpeedWindow::ItemName);
    m_CookedCounts = CoreData::WriteCachedDatum<Sample>::GetLocal("CookedSpeedoCnts");
    m_RawCounts = CoreData::WriteCachedDatum<Sample>::GetLocal("SpeedoFeedbackCnts");
    m_VehicleMovingItem = CoreData::WriteCachedDatum<bool>::GetLocal("VehicleMoving");
    m_SpeedKph = Store().Declare<double>("Speed_KPH", 0.0);
    m_SimSpeedValue = Store().Get<double>("SimSpeedValue_KPH");
    m_SpeedType = CoreData::WriteCachedDatum<int>::Declare("Config_SpdType", SpeedometerType_Electronic);
    m_PullUp = CoreData::WriteCachedDatum<bool>::Declare("SpeedoPullUp", false);
    m_PulsePerDist = Store().Get<double>("SpeedoPulsePerDist");
    m_DebugFlag = Store().Get<bool>("SpdDebugFlag");
    m_SimCondition = CoreData::DatumGreaterThanValue<double>(Store().Get<double>("SimSpeedValue_KPH"), 0.0);
    m_FunctionSpeedLimit = Store().Get<bool>("FunctionSpeedLimit");
    m_BlastActiveItem = Store().Get<bool>("BlastActiveState");
    m_SimSpeedError = Store().Get<bool>("SimSpeedError");
    m_UnitSystemItem = MakeEnumerationByName<UnitSystem>("Config_UnitSystem");
    m_AxlePulses = Store().Get<double>("Config_AxlePulses_pulses_km");
    m_JumpStartSpeedItem = Store().Get<double>("Config_JumpStartSpeed_kph");
    m_PulseTracking = Store().Get<bool>("SpeedoPulseTracking");
    m_SpeedoPulses = CoreData::WriteCachedDatum<double>::Get("SpeedoPulses");
    m_Overspeed = CoreData::WriteCachedDatum<bool>::Get("OverspeedCondition");
    m_MeasureDistanceActive = Store().Get<bool>("MeasureDistanceActive");
    m_DistanceMeasureEnabled = Store().Get<bool>("Config_DistanceMeasureEnabled");
    m_DistanceMeasured = Store().Get<double>("DistanceMeasured_m");
    m_J1939Speed = CoreData::WriteCachedDatum<Sample>::GetLocal("J1939_WSpeed");
    m_MechEnabled = CoreData::LocalFactory::GetDatum<bool>("MechSpeedo_Enabled", false);
    m_ElecEnabled = CoreData::LocalFactory::GetDatum<bool>("ElecSpeedo_Enabled", false);
    m_J1939Inactive = CoreData::WriteCachedDatum<bool>::Declare("J1939_Inactive", true);
    // One handle for the life of the controller; a changed limit acts on the next sample.
    m_OverspeedLimitItem = Store().Get<double>("Config_Overspeed_kph");

    m_J1939Speed->Write(Sample{});

    ConnectHandlers();

    m_SimSpeed = m_SimSpeedValue->Read();
    m_DiagnosticsEnabled = m_DebugFlag->Read();
    m_SimRequested = m_SimRunning = m_SimCondition->Evaluate();
    m_BlastActive = m_BlastActiveItem->Read();
    m_StoredWheelSpeed = m_J1939Speed->Read();
    m_UnitSystem = static_cast<int>(m_UnitSystemItem->Read());
    m_JumpStartSpeed = m_JumpStartSpeedItem->Read();
    m_OverspeedLimit = m_OverspeedLimitItem->Read();
    const timespec now = m_Clock->Now();
    m_IntegrationBase = now;
    m_LastAdvance = now;
    UpdatePulseTimeout(m_AxlePulses->Read());
    m_MovingThreshold = m_UnitSystem == 0 ? MetricMovingThreshold : EnglishMovingThreshold;
    m_FunctionSpeedLimit->Write(false);
    m_SpeedKph->Write(0.0);

    m_PublishTimer->handler = [this](CoreData::ITimer&) { OnSpeedTimer(); };
    m_SamplePeriodMs = m_SampleTimer->Interval();
    m_SampleTimer->handler = [this](CoreData::ITimer&) { OnSampleTimer(); };
    m_DistanceTimer->handler = [this](CoreData::ITimer&) { OnDistanceTimer(); };
    m_PublishTimer->SetEnabled(true);
    // Until pulses are present only a simulation runs it.
    m_SampleTimer->SetEnabled(m_SimRequested);
    m_DistanceTimer->SetEnabled(false);

    SetupSpeedType(m_SpeedType->Read());
}

SpeedoController::~SpeedoController()
{
    for (const auto& timer : {m_PublishTimer, m_SampleTimer, m_DistanceTimer})
        if (timer)
            timer->handler = nullptr;
}

void SpeedoController::ConnectHandlers()
{
    m_SpeedType->changed = [this](CoreData::Datum<int>&, const int& type) { SetupSpeedType(type); };
    m_SimSpeedValue->changed = [this](CoreData::Datum<double>&, const double& value) { OnSimSpeedValueChanged(value); };
    m_SimConnection = m_SimCondition->Changed.connect([this](bool requested) { OnSimulationChanged(requested); });
    m_DebugFlag->changed = [this](CoreData::Datum<bool>&, const bool& on) { OnDebugFlagChanged(on); };
    m_BlastActiveItem->changed = [this](CoreData::Datum<bool>&, const bool& active) { OnBlastActiveChanged(active); };
    m_MeasureDistanceActive->changed = [this](CoreData::Datum<bool>&, const bool& active) {
        OnMeasureDistanceActive(active);
    };
    m_DistanceMeasureEnabled->changed = [this](CoreData::Datum<bool>&, const bool& enabled) {
        OnDistanceMeasureEnabled(enabled);
    };
    m_UnitSystemItem->changed = [this](UnitSystem unitSystem) { OnUnitSystemChanged(static_cast<int>(unitSystem)); };
    m_AxlePulses->changed = [this](CoreData::Datum<double>&, const double& pulses) { UpdatePulseTimeout(pulses); };
    m_JumpStartSpeedItem->changed = [this](CoreData::Datum<double>&, const double& speed) { m_JumpStartSpeed = speed; };
    m_OverspeedLimitItem->changed = [this](CoreData::Datum<double>&, const double& limit) { m_OverspeedLimit = limit; };
}

void SpeedoController::ResetCounts() { m_SpeedKph->Write(0.0); }

// --- Speed source ----------------------------------------------------------------

void SpeedoController::SetupSpeedType(int type)
{
    // The new source has the whole no-pulse time for its first sample.
    m_LastArrival = m_Clock->Now();
    // The wheel speed's counts are integrated over the frames' own stamps; the hub's
    // frames may reach the bus later than the hub counted. The newest wheel speed says
    // the speed of now (CapToNewestSpeed); the hub's pulses say it over their window.
    m_History.Clear();
    m_JumpStartCarry = 0.0;
    m_JumpStartSincePulse = 0;
    m_History.SetLeastSpan(type == SpeedometerType_J1939 ? 0 : HubWindowLeastNs);
    m_History.SetForgetsBeforeSlowing(type != SpeedometerType_J1939);
    if (type == SpeedometerType_J1939) {
        kit::Log::Notice("Setting up J1939 \n");
        m_MechEnabled->Write(false);
        m_ElecEnabled->Write(false);
        m_PullUp->Write(false);
        m_J1939Mode = true;
        m_J1939Synchronised = false;
        m_RawCounts->changed = nullptr;
        m_J1939Speed->changed = [this](CoreData::Datum<Sample>&, const Sample& sample) { OnJ1939Speed(sample); };
        return;
    }
    const bool mechanical = type == SpeedometerType_Mechanical;
    m_J1939Inactive->Write(false);
    if (mechanical) {
        m_ElecEnabled->Write(false);
        m_MechEnabled->Write(true);
    } else {
        m_MechEnabled->Write(false);
        m_ElecEnabled->Write(true);
    }
    m_PullUp->Write(mechanical);
    m_J1939Mode = false;
    m_RawSynchronised = false;
    m_J1939Speed->changed = nullptr;
    m_RawCounts->changed = [this](CoreData::Datum<Sample>&, const Sample& sample) { OnRawSpeedCounts(sample); };
}

void SpeedoController::OnRawSpeedCounts(const Sample& sample)
{
    // A value that did not come from the bus (the refresh from the source when the hub's
    // node mapping is switched off or its heartbeat is lost, a default) or a frame older
    // than the one before is no sample.
    if (!m_HubCheck.Take(sample))
        return;
    m_HubCheck.Judge(HubReachCountsPerMinute());
    const bool judgedAway = m_HubCheck.Dropped();
    m_HubCheck.Advance();
    m_Raw = sample;
    const bool resumed = Arrived();
    if (m_RawSynchronised) {
        const auto count = static_cast<std::uint16_t>(m_Raw.value);
        if (count != m_LastRawCount) {
            // A step over a restart of the hub (its counter started again) or beyond
            // what a truck drives is no distance: the reference is taken again there,
            // the step counts as standing and measures no speed.
            // After a lost speed (frames lost while the counter ran on) a step within
            // the hub's reach and without a start-up of the hub is the distance driven
            // meanwhile: it counts, but measures no speed.
            // A counter that stood still for longer than the no-pulse time may have
            // stood while the wheel turned: the first step re-takes the reference, the
            // gap counts as standing and the counts go on from the next sample. A step
            // no larger than a truck setting off drives is the set-off itself and
            // counts. Either way it measures no speed.
            if (judgedAway) {
                m_LastRawCount = count;
                m_MeasureFromReference = false;
            } else if (resumed) {
                m_GapStep = true;
            } else if (StoodStill()) {
                if (!SettingOff(count))
                    m_LastRawCount = count;
                m_MeasureFromReference = false;
            }
            m_LastCountStamp = m_Raw.stamp;
        }
        ProcessSpeedSample();
        return;
    }
    timespec gap;
    Interval(gap, m_LastRawTime, m_Raw.stamp);
    m_LastRawCount = static_cast<std::uint16_t>(m_Raw.value);
    m_LastRawTime = m_Raw.stamp;
    m_LastCountStamp = m_Raw.stamp;
    Advance(m_Cooked.stamp, gap);
    Advance(m_JumpStart.stamp, gap);
    m_RawSynchronised = true;
    LogSynchronised();
}

std::uint32_t SpeedoController::HubReachCountsPerMinute() const
{
    const double counts = FastestKph * m_PulsesPerKm / 60.0;
    return counts > 0.0 && counts < 4294967295.0 ? static_cast<std::uint32_t>(counts) : 0;
}

// By the stamps: from the last step of the counter, or the reference, to the last
// sample before this one.
bool SpeedoController::StoodStill() const
{
    timespec still;
    return Interval(still, m_LastCountStamp, m_LastRawTime) && still > m_SilenceTimeout;
}

// The most a truck setting off from rest drives in the step's time is what the speed
// at which it counts as moving gives over the step, and at least one pulse: the first
// pulse of a set-off. A counter that froze for longer than the no-pulse time (the time
// between two pulses at 1 km/h, or 1 mph, and more) while the truck drove at that
// speed or faster jumps by more than that speed gives over the step, and by some five
// pulses or more: such a jump never passes. One that froze at a crawl books no more
// than a crawl over one step.
bool SpeedoController::SettingOff(std::uint16_t count) const
{
    timespec step;
    if (!Interval(step, m_LastRawTime, m_Raw.stamp))
        return false;
    return Delta(count, m_LastRawCount) <= std::max(1.0, PulsesAt(m_MovingThreshold, step));
}

void SpeedoController::LogSynchronised()
{
    kit::Log::Debug("Raw speedo init sync: %i, %i:%i", m_Raw.value, static_cast<int>(m_Raw.stamp.tv_sec),
                    static_cast<int>(m_Raw.stamp.tv_nsec));
    kit::Log::Debug("Current Speedo: %i, %i:%i", m_Cooked.value, static_cast<int>(m_Cooked.stamp.tv_sec),
                    static_cast<int>(m_Cooked.stamp.tv_nsec));
}

void SpeedoController::OnJ1939Speed(const Sample& sample)
{
    timespec sinceStored;
    const bool later = Interval(sinceStored, m_StoredWheelSpeed.stamp, sample.stamp);
    if (!later && (m_SpeedLost || !m_J1939Synchronised))
        return;
    const bool resumed = later && Arrived();
    if (!m_J1939Synchronised) {
        SynchroniseJ1939(sample.stamp);
    } else {
        // The first frame after a lost speed: its value covers a stretch of the
        // silent gap, which counts as standing instead.
        if (resumed)
            m_StoredWheelSpeed = Sample{0, sample.stamp};
        IntegrateJ1939Speed();
    }
    m_StoredWheelSpeed = sample;
    // The reader found the speed frames gone and zeroed the speed with the old
    // frame's time stamp: that frame was still counted, now the speed is lost.
    if (!later && sample.value == 0)
        LoseSpeed();
}

// The first wheel speed of the source is the reference, at its own stamp: the
// integration base, the synthetic sample and the last raw time start there, and the
// cooked and jump-start stamps move on by the time since the last reference, as on
// the hub counter's first sample. So they keep the time of the clock the feedback
// counters are stamped by, and nothing from before the frame is counted, however
// long the machine has been up; the frame's own value, which stands for the time
// before it, is not counted either.
void SpeedoController::SynchroniseJ1939(const timespec& stamp)
{
    timespec gap;
    Interval(gap, m_LastRawTime, stamp);
    m_IntegrationBase = stamp;
    m_SyntheticAccumulator = 0.0;
    m_IntegrationFractionNs = 0;
    m_Synthetic = Sample{0, stamp};
    m_Raw = m_Synthetic;
    m_LastRawCount = 0;
    m_LastRawTime = stamp;
    Advance(m_Cooked.stamp, gap);
    Advance(m_JumpStart.stamp, gap);
    m_J1939Synchronised = true;
    LogSynchronised();
}

// The stored wheel speed covers the interval that ends at its own stamp; it is
// counted when the next wheel speed arrives.
void SpeedoController::IntegrateJ1939Speed()
{
    timespec t;
    Interval(t, m_IntegrationBase, m_StoredWheelSpeed.stamp);
    m_SyntheticAccumulator += PulsesAt(m_StoredWheelSpeed.value, CarriedMs(t, m_IntegrationFractionNs));
    WrapAccumulator(m_SyntheticAccumulator);
    m_IntegrationBase = m_StoredWheelSpeed.stamp;
    Advance(m_Synthetic.stamp, t);
    m_Synthetic.value = static_cast<int>(m_SyntheticAccumulator);
    ProcessSpeedSample();
}

// --- One sample ------------------------------------------------------------------

void SpeedoController::ProcessSpeedSample()
{
    bool moving = false;
    // In J1939 mode the synthetic sample is the raw one, during a simulation too, so
    // that a simulation ends there as it does on the hub's counter.
    if (m_J1939Mode)
        m_Raw = m_Synthetic;

    timespec t;
    if (!Interval(t, m_LastRawTime, m_Raw.stamp)) {
        m_LastRawCount = static_cast<std::uint16_t>(m_Raw.value);
        m_InstantSpeed = 0.0;
        if (m_SimRunning) {
            if (!ProcessSimulatedCounts(moving))
                return;
        } else {
            ProcessRealCounts(0, timespec{0, 0});
        }
        Publish(moving);
        return;
    }

    const std::uint16_t delta = Delta(m_Raw.value, m_LastRawCount);
    if (m_PulseTracking->Read())
        m_SpeedoPulses->Write(m_SpeedoPulses->Read() + delta);
    m_InstantSpeed = Speed(delta, t);
    m_LastRawCount = static_cast<std::uint16_t>(m_Raw.value);
    m_LastRawTime = m_Raw.stamp;

    bool simulated = m_SimRunning;
    if (m_InstantSpeed >= m_MovingThreshold) {
        moving = true;
        if (m_SimRunning) {
            AdvanceSimulation();
            StopSimulation();
            m_SimSpeedError->Write(true);
        }
    } else if (m_SimRunning && !m_SimRequested) {
        AdvanceSimulation();
        StopSimulation();
    }
    m_PulsesPresent = PulsesPresent(delta, m_Raw.stamp);

    if (simulated) {
        if (!ProcessSimulatedCounts(moving))
            return;
    } else {
        ProcessRealCounts(delta, t);
    }
    Publish(moving);
}

void SpeedoController::ProcessRealCounts(unsigned delta, const timespec& interval)
{
    m_Cooked.value = AddCounts(m_Cooked.value, delta);
    Advance(m_Cooked.stamp, interval);
    const unsigned jumpStart = AdvanceJumpStart(delta, interval);
    // A re-taken reference's frame may have reached the program late: the step from
    // it counts, but measures no speed.
    if (m_GapStep) {
        m_GapStep = false;
        m_MeasureFromReference = false;
        return;
    }
    if (delta != 0 && !m_MeasureFromReference) {
        m_MeasureFromReference = true;
        return;
    }
    m_History.Add(static_cast<int>(jumpStart), TimespecToNanoseconds(interval));
    m_Speed = AverageSpeed(delta, interval);
}

bool SpeedoController::ProcessSimulatedCounts(bool& moving)
{
    timespec ts;
    Interval(ts, m_LastSimTime, m_Sim.stamp);
    if (TimespecToNanoseconds(ts) == 0)
        return false;
    const std::uint16_t sd = Delta(m_Sim.value, m_LastSimCount);
    const double simulatedSpeed = Speed(sd, ts);
    m_LastSimCount = static_cast<std::uint16_t>(m_Sim.value);
    m_LastSimTime = m_Sim.stamp;
    if (simulatedSpeed >= m_MovingThreshold)
        moving = true;
    m_PulsesPresent = PulsesPresent(sd, m_Sim.stamp);
    m_Cooked.value = AddCounts(m_Cooked.value, sd);
    Advance(m_Cooked.stamp, ts);
    m_History.Add(static_cast<int>(AdvanceJumpStart(sd, ts)), TimespecToNanoseconds(ts));
    m_Speed = AverageSpeed(sd, ts);
    return true;
}

// The order matters: the flow controllers update on the jump-start write and use
// the cooked sample written just before it.
void SpeedoController::Publish(bool moving)
{
    if (!m_PulsesPresent) {
        ResetAverage();
        m_Speed = 0.0;
    }
    m_VehicleMovingItem->Write(m_VehicleMoving);
    if (moving != m_LastSpeedLimit) {
        m_FunctionSpeedLimit->Write(moving);
        m_LastSpeedLimit = moving;
    }
    // A truck that stands for the controllers sets off again from a speed known only
    // from then on: from a whole count where the wheel speed's integration holds no
    // fraction of one (from its reference on, until the truck first moves).
    if (!m_VehicleMoving)
        m_History.Clear(m_J1939Mode && m_SyntheticAccumulator == std::floor(m_SyntheticAccumulator));
    SpeedWindow window = m_History.Window();
    FloorAtJumpStartSpeed(window);
    if (m_J1939Mode && !m_SimRunning)
        CapToNewestSpeed(window);
    m_SpeedWindowItem->Write(window);
    m_CookedCounts->Write(m_Cooked);
    m_JumpStartCounts->Write(m_JumpStart);
    CheckOverspeed();
    if (m_DiagnosticsEnabled)
        WriteDiagnosticRow();
    UpdateSampleTimer();
}

void SpeedoController::CapToNewestSpeed(SpeedWindow& window) const
{
    // Pulses the speed of now gives over the window's span.
    const double now = std::max(static_cast<double>(m_StoredWheelSpeed.value), m_JumpStartSpeed) * m_PulsesPerKm *
                       static_cast<double>(TimespecToNanoseconds(window.span)) * (1.0 / NsPerHour);
    if (now < static_cast<double>(window.counts))
        window.counts = static_cast<int>(std::ceil(now));
}

// Below that speed the window gives the jump-start speed itself: the whole counts it gives
// over the window's span, rounded up, over the time they take at it (whole counts over
// the span alone, a sparse hub's 2 of 2.8 in a second, would be a fraction of it).
void SpeedoController::FloorAtJumpStartSpeed(SpeedWindow& window) const
{
    if (!m_VehicleMoving || !Calibrated() || !(m_JumpStartSpeed > 0.0))
        return;
    const double perNs = m_JumpStartSpeed * m_PulsesPerKm / NsPerHour;
    const double pulses = perNs * static_cast<double>(TimespecToNanoseconds(window.span));
    if (!(pulses > static_cast<double>(window.counts)) || pulses > static_cast<double>(SpeedHistory::MostCounts))
        return;
    window.counts = static_cast<int>(std::ceil(pulses));
    window.span = NanosecondsToTimespec(std::llround(static_cast<double>(window.counts) / perNs));
}

// By the samples' stamps: after a hold-up the samples that waited show when the pulses
// stopped, not when the program read them.
bool SpeedoController::PulsesPresent(unsigned delta, const timespec& now)
{
    if (m_AxlePulses->Read() <= TimeBasedPulsesLimit) {
        if (!m_LastPulseTimeSet) {
            m_LastPulseTime = now;
            m_LastPulseTimeSet = true;
        }
        if (delta != 0) {
            m_TimeBasedPresent = true;
            m_LastPulseTime = now;
            return true;
        }
        timespec since;
        Interval(since, m_LastPulseTime, now);
        if (since > m_NoPulseTimeout)
            m_TimeBasedPresent = false;
        return m_TimeBasedPresent;
    }
    if (delta > 1)
        m_CountBasedPresent = true;
    else if (delta == 0)
        m_CountBasedPresent = false;
    return m_CountBasedPresent;
}

// A moving truck never spreads for less than the jump-start speed, and a blast on a
// standing truck spreads as if it drove at that speed.
//
// The jump-start speed's counts are whole counts of what it gives since the truck moved,
// the fraction of a count one sample leaves carried to the next: truncated sample by
// sample, 10 km/h at 3600 pulses per km gives no count at all over a wheel speed's frame a
// hair under 100 ms after the one before (as half of an engine's frames come), and a
// sparse hub's sample (a third of a count at 1000 pulses per km) never one. The truck's
// own counts stand for the stretch since its count before: the jump start's counts added
// in that stretch count toward them, so a sample with the truck's counts adds what they
// hold beyond those, or the jump start's whole counts where those are more (and takes it
// off what the jump start carries). So over any stretch the truck gets the larger of its
// own counts and the jump-start speed's, never both: a sparse hub's pulse between the
// jump start's counts adds none.
unsigned SpeedoController::AdvanceJumpStart(unsigned delta, const timespec& interval)
{
    unsigned added = 0;
    if (m_PulsesPresent || m_BlastActive) {
        m_JumpStartCarry += PulsesAt(m_JumpStartSpeed, interval);
        if (!std::isfinite(m_JumpStartCarry) || m_JumpStartCarry < 0.0)
            m_JumpStartCarry = 0.0;
        const double whole = std::floor(m_JumpStartCarry);
        const unsigned jc = WholeCounts(whole);
        const unsigned real = m_PulsesPresent ? delta : 0u;
        const unsigned beyond = real > m_JumpStartSincePulse ? real - m_JumpStartSincePulse : 0u;
        if (beyond > jc) {
            added = beyond;
            m_JumpStartCarry = std::max(0.0, m_JumpStartCarry - static_cast<double>(beyond));
        } else {
            added = jc;
            m_JumpStartCarry -= whole;
        }
        // The truck's count ends its stretch: the next starts after this sample.
        m_JumpStartSincePulse = real > 0 ? 0u : m_JumpStartSincePulse + jc;
        m_VehicleMoving = true;
    } else {
        m_JumpStartCarry = 0.0;
        m_JumpStartSincePulse = 0;
        m_VehicleMoving = false;
    }
    m_JumpStart.value = AddCounts(m_JumpStart.value, added);
    Advance(m_JumpStart.stamp, interval);
    return added;
}

// Two samples in a row without pulses bring the average to 0 at once.
double SpeedoController::AverageSpeed(unsigned delta, const timespec& interval)
{
    m_Ring[m_RingIndex] = RingEntry{static_cast<int>(delta), interval};
    m_RingIndex = (m_RingIndex + 1) % RingSize;
    if (m_RingFill < RingSize)
        ++m_RingFill;
    if (delta != 0) {
        m_ZeroSeen = false;
    } else if (m_ZeroSeen) {
        ResetAverage();
        return 0.0;
    } else {
        m_ZeroSeen = true;
    }
    long counts = 0;
    timespec time{0, 0};
    for (int i = 0; i < m_RingFill; ++i) {
        counts += m_Ring[i].counts;
        Advance(time, m_Ring[i].time);
    }
    return Speed(static_cast<double>(counts), time);
}

void SpeedoController::ResetAverage()
{
    m_RingIndex = 0;
    m_RingFill = 0;
}

// The 2 km/h band applies to the release only.
void SpeedoController::CheckOverspeed()
{
    if (m_Speed > m_OverspeedLimit)
        m_Overspeed->Write(true);
    else if (m_Speed < m_OverspeedLimit - 2.0 && m_Overspeed->Read())
        m_Overspeed->Write(false);
}

double SpeedoController::Speed(double counts, const timespec& interval) const
{
    const std::int64_t ns = TimespecToNanoseconds(interval);
    if (ns == 0 || !Calibrated())
        return 0.0;
    return counts * 1e9 / static_cast<double>(ns) * 3600.0 / m_PulsesPerKm;
}

double SpeedoController::PulsesAt(double kph, const timespec& interval) const
{
    return PulsesAt(kph, Milliseconds(interval));
}

double SpeedoController::PulsesAt(double kph, std::int64_t milliseconds) const
{
    if (!Calibrated())
        return 0.0;
    return kph * m_PulsesPerKm * static_cast<double>(milliseconds) / MsPerHour;
}

// --- Simulation --------------------------------------------------------------------

void SpeedoController::OnSimulationChanged(bool requested)
{
    if (!requested) {
        m_SimRequested = false;
        return;
    }
    if (m_SimRequested)
        return;
    m_SimRequested = m_SimRunning = true;
    m_SimSpeed = 1.0;
    // The reference times are set before 1.0 goes back to the item, whose handler
    // advances the simulation: nothing from before the request is accrued.
    m_LastSimTime = m_Cooked.stamp;
    m_LastAdvance = m_Cooked.stamp;
    m_SimFractionNs = 0;
    m_Sim.stamp = m_Cooked.stamp;
    m_SimSpeedValue->Write(1.0);
    m_SampleTimer->SetRepeating(true);
    m_SampleTimer->SetInterval(m_SamplePeriodMs);
    m_SampleTimer->SetEnabled(true);
    AdvanceSimulation();
    ProcessSpeedSample();
}

void SpeedoController::OnSimSpeedValueChanged(double value)
{
    AdvanceSimulation();
    m_SimSpeed = value;
}

void SpeedoController::AdvanceSimulation()
{
    const timespec now = m_Clock->Now();
    timespec t;
    Interval(t, m_LastAdvance, now);
    if (!(m_SimSpeed >= 0.0 && m_SimSpeed < 300.0))
        m_SimSpeed = 0.0;
    m_SimAccumulator += PulsesAt(m_SimSpeed, CarriedMs(t, m_SimFractionNs));
    WrapAccumulator(m_SimAccumulator);
    m_LastAdvance = now;
    Advance(m_Sim.stamp, t);
    m_Sim.value = static_cast<int>(m_SimAccumulator);
}

void SpeedoController::StopSimulation()
{
    m_SimRunning = false;
    m_SimRequested = false;
    m_SimSpeedValue->Write(0.0);
    m_SampleTimer->SetEnabled(false);
    UpdateSampleTimer();
}

void SpeedoController::OnSampleTimer()
{
    if (!m_SimRunning) {
        CheckSilence();
        return;
    }
    AdvanceSimulation();
    ProcessSpeedSample();
}

// --- Silent source -----------------------------------------------------------------

void SpeedoController::UpdateSampleTimer()
{
    // A simulation's timer runs as it is: enabling it again would start its period
    // again.
    if (m_SimRunning)
        return;
    if (!WatchingSilence()) {
        if (m_SampleTimer->IsEnabled())
            m_SampleTimer->SetEnabled(false);
        return;
    }
    if (!m_SampleTimer->IsEnabled())
        ArmSilenceCheck();
}

// The sample timer, once, for the first whole millisecond past the no-pulse time
// after the last arrival.
void SpeedoController::ArmSilenceCheck()
{
    timespec since;
    Interval(since, m_LastArrival, m_Clock->Now());
    const std::int64_t remainingNs = TimespecToNanoseconds(m_SilenceTimeout) - TimespecToNanoseconds(since);
    const std::int64_t remainingMs = remainingNs < 0 ? 0 : remainingNs / 1000000;
    m_SampleTimer->SetRepeating(false);
    m_SampleTimer->SetInterval(static_cast<int>(remainingMs + 1));
    m_SampleTimer->SetEnabled(true);
}

bool SpeedoController::WatchingSilence() const { return m_PulsesPresent && !m_SpeedLost; }

void SpeedoController::CheckSilence()
{
    if (!WatchingSilence()) {
        UpdateSampleTimer();
        return;
    }
    timespec since;
    Interval(since, m_LastArrival, m_Clock->Now());
    if (since > m_SilenceTimeout)
        LoseSpeed();
    else
        ArmSilenceCheck();
}

// As after a sample without pulses, and the speed published at once. A running
// simulation goes on; the source starts again from its next sample.
void SpeedoController::LoseSpeed()
{
    m_SpeedLost = true;
    if (m_SimRunning)
        return;
    const bool live = m_PulsesPresent;
    m_TimeBasedPresent = false;
    m_CountBasedPresent = false;
    m_PulsesPresent = false;
    m_InstantSpeed = 0.0;
    ProcessRealCounts(0, timespec{0, 0});
    Publish(false);
    PublishSpeed();
    if (live) {
        timespec since;
        Interval(since, m_LastArrival, m_Clock->Now());
        kit::Log::Warning("Speedometer: no speed signal for %lld ms while moving; speed 0 until it returns",
                          static_cast<long long>(Milliseconds(since)));
        m_LossLogged = true;
    }
}

bool SpeedoController::Arrived()
{
    m_LastArrival = m_Clock->Now();
    if (!m_SpeedLost)
        return false;
    m_SpeedLost = false;
    if (m_LossLogged) {
        kit::Log::Notice("Speedometer: speed signal back");
        m_LossLogged = false;
    }
    return true;
}

// --- Diagnostics -------------------------------------------------------------------

void SpeedoController::OnDebugFlagChanged(bool on)
{
    m_DiagnosticsEnabled = on;
    if (!on) {
        m_Diagnostics.close();
        return;
    }
    if (m_Diagnostics.is_open())
        return;
    m_Diagnostics.clear();
    m_Diagnostics.open(kit::Settings::Path(DiagnosticsPath), std::ios::out | std::ios::trunc);
    m_Diagnostics << "Speedo: "
                  << "Raw Spd Counts , Raw Time (nsec) , Actual Spd Counts , Actual Spd Time (nsec) , "
                     "JS Spd Counts , JS Spd Time (nsec) , Instantaneous Spd , Avg Spd\n";
    m_Diagnostics.flush();
}

// The time columns hold the whole stamp in milliseconds, whatever their titles say.
void SpeedoController::WriteDiagnosticRow()
{
    if (!m_Diagnostics.is_open())
        return;
    const auto ms = [](const timespec& t) { return static_cast<long long>(TimespecToNanoseconds(t) / 1000000); };
    char row[256];
    const int length = std::snprintf(row, sizeof row, "Speedo: %5d  %4lld  %5d  %4lld  %5d  %4lld  %.2f  %.2f\n",
                                     m_Raw.value, ms(m_Raw.stamp), m_Cooked.value, ms(m_Cooked.stamp),
                                     m_JumpStart.value, ms(m_JumpStart.stamp), m_InstantSpeed, m_Speed);
    if (length > 0)
        m_Diagnostics.write(row, std::min<int>(length, sizeof row - 1));
    m_Diagnostics.flush();
}

// --- Blast, distance, settings ----------------------------------------------------

// A blast that ends while the speed is lost leaves the truck standing at once: no
// sample would come to say so.
void SpeedoController::OnBlastActiveChanged(bool active)
{
    m_BlastActive = active;
    if (active || m_SpeedLost)
        ProcessSpeedSample();
}

void SpeedoController::OnMeasureDistanceActive(bool active)
{
    if (!active) {
        m_DistanceTimer->SetEnabled(false);
        return;
    }
    const double stored = m_DistanceMeasured->Read();
    if (stored != m_Distance)
        m_Distance = stored;
    m_DistanceReference = static_cast<std::uint16_t>(m_Raw.value);
    m_DistanceTimer->SetEnabled(true);
}

void SpeedoController::OnDistanceMeasureEnabled(bool enabled)
{
    if (enabled)
        return;
    m_DistanceTimer->SetEnabled(false);
    m_Distance = 0.0;
    m_DistanceMeasured->Write(0.0);
}

// Wraps at 99999 of the display unit: metres, or feet (30479.6952 m) in English units.
void SpeedoController::OnDistanceTimer()
{
    const std::uint16_t d = Delta(m_Raw.value, m_DistanceReference);
    const double pulsesPerKm = m_AxlePulses->Read();
    if (pulsesPerKm > 0.0)
        m_Distance += d * 1000.0 / pulsesPerKm;
    if ((m_UnitSystem == UnitSystem_English && m_Distance >= 30479.6952) || m_Distance >= 99999.0)
        m_Distance = 0.0;
    m_DistanceMeasured->Write(m_Distance);
    m_DistanceReference = static_cast<std::uint16_t>(m_Raw.value);
}

void SpeedoController::OnUnitSystemChanged(int unitSystem)
{
    m_MovingThreshold = unitSystem == 0 ? MetricMovingThreshold : EnglishMovingThreshold;
    m_UnitSystem = unitSystem;
    UpdatePulseTimeout(m_AxlePulses->Read());
}

// The no-pulse timeout is the time between two pulses at 1 km/h (1 mph in English
// units) plus 200 ms. The silent-source check uses the same time, also above the
// limit where the pulses-present test goes by count.
void SpeedoController::UpdatePulseTimeout(double pulsesPerKm)
{
    const bool changed = !m_PulsesPerKmKnown || !SameSetting(pulsesPerKm, m_PulsesPerKmSetting);
    m_PulsesPerKmSetting = pulsesPerKm;
    m_PulsesPerKmKnown = true;
    // The other functions divide by "SpeedoPulsePerDist" and take 0 or less as
    // uncalibrated; a value that is not finite would pass their guard.
    m_PulsesPerKm = std::isfinite(pulsesPerKm) ? pulsesPerKm : 0.0;
    m_PulsePerDist->Write(m_PulsesPerKm);
    if (!Calibrated()) {
        if (changed)
            kit::Log::Error("Speedometer not calibrated: %f pulses per km; speed and distance stay 0",
                            pulsesPerKm);
        return;
    }
    double divisor = pulsesPerKm;
    if (m_UnitSystem != 0)
        divisor = CoreData::Unit::Get("PulsesPerKilometer")->ToEnglish(pulsesPerKm);
    timespec timeout;
    const timespec hour{3600, 0};
    TimespecDivide(&timeout, &hour, divisor);
    TimespecNormalize(&timeout);
    const timespec margin{0, 200000000};
    Advance(timeout, margin);
    m_SilenceTimeout = timeout;
    if (pulsesPerKm <= TimeBasedPulsesLimit)
        m_NoPulseTimeout = timeout;
    // A silence check set for the old no-pulse time is set again for the new one.
    if (!m_SimRunning && WatchingSilence() && m_SampleTimer->IsEnabled())
        ArmSilenceCheck();
}

// --- Speed publication ---------------------------------------------------------------

void SpeedoController::OnSpeedTimer() { PublishSpeed(); }

void SpeedoController::PublishSpeed()
{
    if (m_Speed != m_LastPublishedSpeed) {
        m_SpeedKph->Write(m_Speed);
        m_LastPublishedSpeed = m_Speed;
    }
}
