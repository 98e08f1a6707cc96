#pragma once

#include "Control/model/PrimaryFunctionController.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimeFunctions.h"
#include "CoreData/TimerFactory.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

namespace coredata::test {

// The smallest flow controller on the controller model, for the tests of the model
// and of every controller built on it: the target is the speed counts x the set
// rate (the set rate is the factor k), the maximum counts are maximum RPM x pulses
// per revolution, and it steps on its speed and feedback counter items:
//
//   closed loop  ClosedLoopStep, then both error checks;
//   open loop    OpenLoopPercent;
//   manual       the set percent;
//   on/off       0.
//
// Its items are named from a prefix ("Test" gives "TestMaxRPM", "TestFBErr", ...).
// DeclareItems declares them with the four store items every flow controller gets;
// the two counters "<prefix>SpeedCnts" and "<prefix>FeedbackCnts" are local items
// holding a raw 16-bit counter and its time. The first feedback sample is taken as
// the counter's reference; the speed counter's reference is its value at
// construction. Its two error timers are one-shot timers from TimerFactory.
class TestFlowController : public PrimaryFunctionController {
public:
    static void DeclareItems(CoreData::Factory& factory, const std::string& prefix = "Test")
    {
        factory.Declare<bool>("SystemActive", true);
        factory.Declare<bool>("FunctionSpeedLimit", false);
        factory.Declare<bool>("SpreaderLocked", false);
        factory.Declare<double>("SpeedoPulsePerDist", 3600.0);
        factory.Declare<int>(prefix + "PulsesPerRev", 50);
        factory.Declare<int>(prefix + "MaxRPM", 500);
        factory.Declare<int>(prefix + "Gain", 10);
        factory.Declare<double>(prefix + "Set", 10.0);
        factory.Declare<int>(prefix + "Set_percent", 0);
        for (const char* flag : {"FBErr", "DefaultOpen", "RangeErr", "ManualEnabled", "ManualActive"})
            factory.Declare<bool>(prefix + flag, false);
        factory.Declare<int>(prefix + "Mode", 0);
        factory.Declare<int>(prefix + "LoopMode", 0);
        factory.Declare<double>(prefix + "CurrentPercentage", 0.0);
    }

    explicit TestFlowController(const std::string& prefix = "Test", int index = 0)
        : TestFlowController(prefix, index, MakeErrorTimers())
    {
    }

    double ComputeTargetFeedback(unsigned short speedCounts, double setRate) override
    {
        return speedCounts * setRate;
    }

    void Update() override
    {
        const Sample speedNow = speed->Read();
        const Sample feedbackNow = feedback->Read();
        const Sample speedDelta = Delta(speedNow, m_PreviousSpeed);
        const Sample feedbackDelta = Delta(feedbackNow, m_PreviousFeedback);
        switch (m_Mode->Read()) {
        case ExtendedLoopMode_Closed:
            ClosedLoopStep(speedDelta, setRate->Read(), speedNow.stamp, feedbackDelta, feedbackNow.stamp);
            CheckFeedbackError();
            CheckRangeError();
            break;
        case ExtendedLoopMode_Open:
            ResetErrors();
            WriteCurrentPercentage(OpenLoopPercent(speedDelta, setRate->Read()));
            break;
        case ExtendedLoopMode_Manual:
            ResetErrors();
            WriteCurrentPercentage(setPercent->Read());
            break;
        default:
            ResetErrors();
            WriteCurrentPercentage(0.0);
            break;
        }
        ++updates;
        m_PreviousSpeed = speedNow;
        m_PreviousFeedback = feedbackNow;
    }

    void UpdateMaxCounts() override
    {
        m_MaxCounts = static_cast<std::uint32_t>(std::max(0, maxRpm->Read() * PulsesPerRevolution()));
    }

    void OnModeChanged(ExtendedLoopMode mode) override
    {
        ++modeChanges;
        Controller::OnModeChanged(mode);
    }

    // What a real controller does on a set-rate rise or on entering spreading.
    void RequestRestart() { RestartLoop(); }
    // For tables that drive ClosedLoopStep directly with ready-made delta samples.
    void MarkSpeedSample() { SampleArrived(false); }
    void MarkFeedbackSample() { SampleArrived(true); }
    void SetMaxCounts(std::uint32_t counts) { m_MaxCounts = counts; }

    const TimerPtr feedbackTimer;
    const TimerPtr rangeTimer;
    const IntItem pulsesPerRevolution;
    const IntItem maxRpm;
    const IntItem gain;
    const DoubleItem setRate;
    const IntItem setPercent;
    const BoolItem feedbackError;
    const BoolItem secondStageError;
    const BoolItem rangeError;
    const BoolItem manualEnabled;
    const BoolItem manualActive;
    const IntItem mode;
    const IntItem loopMode;
    const DoubleItem currentPercentage;
    const std::shared_ptr<CoreData::Datum<Sample>> speed;
    const std::shared_ptr<CoreData::Datum<Sample>> feedback;
    int updates = 0;
    int modeChanges = 0;

private:
    // The feedback error's timer first, as the control program makes them: both are due
    // after the same delay, and timers due at one instant fire in the order they were made.
    static std::pair<TimerPtr, TimerPtr> MakeErrorTimers()
    {
        TimerPtr feedback = CoreData::TimerFactory::Make(FeedbackErrorDelayMs, false);
        TimerPtr range = CoreData::TimerFactory::Make(RangeErrorDelayMs, false);
        return {feedback, range};
    }

    TestFlowController(const std::string& prefix, int index, const std::pair<TimerPtr, TimerPtr>& errorTimers)
        : PrimaryFunctionController(index, errorTimers.first, errorTimers.second),
          feedbackTimer(errorTimers.first),
          rangeTimer(errorTimers.second),
          pulsesPerRevolution(Get<int>(prefix + "PulsesPerRev")),
          maxRpm(Get<int>(prefix + "MaxRPM")),
          gain(Get<int>(prefix + "Gain")),
          setRate(Get<double>(prefix + "Set")),
          setPercent(Get<int>(prefix + "Set_percent")),
          feedbackError(Get<bool>(prefix + "FBErr")),
          secondStageError(Get<bool>(prefix + "DefaultOpen")),
          rangeError(Get<bool>(prefix + "RangeErr")),
          manualEnabled(Get<bool>(prefix + "ManualEnabled")),
          manualActive(Get<bool>(prefix + "ManualActive")),
          mode(Get<int>(prefix + "Mode")),
          loopMode(Get<int>(prefix + "LoopMode")),
          currentPercentage(Get<double>(prefix + "CurrentPercentage")),
          speed(CoreData::LocalFactory::GetDatum<Sample>(prefix + "SpeedCnts", false)),
          feedback(CoreData::LocalFactory::GetDatum<Sample>(prefix + "FeedbackCnts", false)),
          m_PreviousSpeed(speed->Read()),
          m_PreviousFeedback(feedback->Read())
    {
        // The controller's own handles; the public ones above are the test's view.
        SetDatums(Get<int>(prefix + "PulsesPerRev"), Get<int>(prefix + "Gain"), Get<bool>(prefix + "FBErr"),
                  Get<bool>(prefix + "DefaultOpen"), Get<bool>(prefix + "RangeErr"),
                  Get<bool>(prefix + "ManualEnabled"), Get<bool>(prefix + "ManualActive"),
                  MakeEnumerationByName<ExtendedLoopMode>(prefix + "Mode"),
                  MakeEnumerationByName<ExtendedLoopMode>(prefix + "LoopMode"),
                  Get<double>(prefix + "CurrentPercentage"));
        m_MaxRpm = Get<int>(prefix + "MaxRPM");
        m_MaxRpm->changed = [this](CoreData::Datum<int>&, const int&) { UpdateMaxCounts(); };
        speed->changed = [this](CoreData::Datum<Sample>&, const Sample&) {
            SampleArrived(false);
            Update();
        };
        feedback->changed = [this](CoreData::Datum<Sample>&, const Sample& sample) {
            SampleArrived(true);
            if (!m_FeedbackInitialised) {
                m_PreviousFeedback = sample;
                m_FeedbackInitialised = true;
            }
            Update();
        };
        UpdateMaxCounts();
    }

    template <typename T>
    static std::shared_ptr<CoreData::Datum<T>> Get(const std::string& name)
    {
        return CoreData::Factory::latest()->Get<T>(name);
    }

    // (new - previous) mod 65536 over |new time - previous time|.
    static Sample Delta(const Sample& now, const Sample& previous)
    {
        Sample delta;
        delta.value = static_cast<unsigned short>(now.value - previous.value);
        TimespecSubtract(&delta.stamp, &previous.stamp, &now.stamp);
        return delta;
    }

    Sample m_PreviousSpeed;
    Sample m_PreviousFeedback;
    IntItem m_MaxRpm;
};

} // namespace coredata::test
