/*
 * Drives the four cross augers from the control state. Off zeroes them, and Spreading runs the
 * selected ones at the main auger's current percentage. Unload and Calibration do the same on the
 * calibration selection, and test states apply fixed test duties; any other state zeroes them and
 * logs an error. A change to the control state, the auger percentage or a chained output reruns
 * UpdateCrossAugerController. A change of "CrossAugerRight" enables the pause timer, which holds
 * every duty at zero until it fires, and the display timer shows the duties.
 */
#include "Control/spinners/CrossAugerController.h"

#include "CoreData/DiscreteDatum.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/WriteCachedDatum.h"
#include "kit/Log.h"

#include <utility>

namespace {

const char* const TimersNeeded = "CrossAugerController needs its display and pause timers";

} // namespace

// Every item and timer is fetched before the handlers are connected, so the first
// UpdateCrossAugerController at the end already runs on the real items.
CrossAugerController::CrossAugerController(TimerPtr errorTimer1, TimerPtr errorTimer2, TimerPtr displayTimer,
                                           TimerPtr pauseTimer)
    : Controller(0, std::move(errorTimer1), std::move(errorTimer2))
{
    for (int n = 1; n <= CrossAugerCount; ++n)
        m_CrossAugers.Add(std::make_shared<CrossAuger>(n));

    CoreData::Factory* factory = CoreData::Factory::latest();
    m_ConfiguredLoopMode = factory->Get<int>("Config_CrossAugerLoopMode");
    m_Right = factory->Get<bool>("CrossAugerRight");
    m_ControlState = MakeEnumerationByName<ControlState>("CrossAugerControlState");
    m_AugerPercentage = CoreData::LocalFactory::GetDatum<double>("AugerCurrentPercentage", false);
    m_DisplayTimer = Required(std::move(displayTimer), TimersNeeded);
    m_PauseTimer = Required(std::move(pauseTimer), TimersNeeded);

    // There is no closed loop, so two unnamed int items fill the first two places and unnamed
    // bools fill two of the flags; the mode pair and current percentage are the cross augers' own.
    SetDatums(CoreData::DiscreteDatum<int>::Create(), CoreData::DiscreteDatum<int>::Create(),
              CoreData::WriteCachedDatum<bool>::Get("CrossFBErr"),
              CoreData::WriteCachedDatum<bool>::Get("CrossDefaultOpen"),
              CoreData::WriteCachedDatum<bool>::Get("CrossRangeErr"), CoreData::DiscreteDatum<bool>::Create(),
              CoreData::DiscreteDatum<bool>::Create(),
              MakeEnumerationFromDatum<ExtendedLoopMode>(factory->Get<int>("CrossAugerMode")),
              MakeEnumerationFromDatum<ExtendedLoopMode>(factory->Get<int>("Config_CrossAugerLoopMode")),
              CoreData::WriteCachedDatum<double>::GetLocal("CrossAugerCurrentPercentage"), "CrossAugerCurrentPercentage");

    m_CrossAugers.Register(m_Outputs);
    // The controller starts unpaused, because while the pause timer is enabled every step writes
    // zero duties.
    m_PauseTimer->SetEnabled(false);
    ConnectHandlers();
    UpdateCrossAugerController();
}

CrossAugerController::~CrossAugerController()
{
    // The timers and the local items may outlive this object; none may call into it.
    m_DisplayTimer->handler = nullptr;
    m_PauseTimer->handler = nullptr;
    m_ControlState->changed = nullptr;
    m_AugerPercentage->changed = nullptr;
    m_Right->changed = nullptr;
}

void CrossAugerController::ConnectHandlers()
{
    // A change among the chained outputs reruns the state machine; the second callback writes zero
    // duties.
    m_CrossAugers.Connect([this] { UpdateCrossAugerController(); }, [this] { SetCrossAugerOutputs(Duties{}); });
    m_DisplayTimer->handler = [this](CoreData::ITimer&) { OnDisplayTimer(); };
    m_PauseTimer->handler = [this](CoreData::ITimer&) { OnPauseTimer(); };
    m_ControlState->changed = [this](ControlState) { UpdateCrossAugerController(); };
    m_AugerPercentage->changed = [this](CoreData::Datum<double>&, const double&) { UpdateCrossAugerController(); };
    m_Right->changed = [this](CoreData::Datum<bool>&, const bool&) { OnCrossAugerRightChanged(); };
}

// There is no feedback loop: the target is 0 whatever the speed and rate.
double CrossAugerController::ComputeTargetFeedback(unsigned short, double)
{
    return 0.0;
}

void CrossAugerController::Update()
{
    UpdateCrossAugerController();
}

void CrossAugerController::UpdateMaxCounts() {}

void CrossAugerController::OnSystemActiveChanged(bool active)
{
    Controller::OnSystemActiveChanged(active);
    // Nothing else follows the change: the cross augers take up their state again.
    if (active)
        UpdateCrossAugerController();
}

void CrossAugerController::SetCrossAugerOutputs(const Duties& duties)
{
    m_CrossAugers.Drive(!OutputsAllowed(), duties);
}

void CrossAugerController::RunSelectedCrossAugers(bool calibration)
{
    // Spreading passes false, and Unload and Calibration pass true; the auger percentage is read
    // afresh at every call.
    SetCrossAugerOutputs(m_CrossAugers.Selected(m_AugerPercentage->Read(), calibration));
}

bool CrossAugerController::KnowsState(int state)
{
    return state == ControlState_Off || state == ControlState_Spreading || state == ControlState_Unload ||
           state == ControlState_Calibration || ChainedOutputs<CrossAuger>::IsTestState(state);
}

void CrossAugerController::UpdateCrossAugerController()
{
    // The pause outranks every control state, test states included, so a direction change always
    // stops the augers first.
    if (m_PauseTimer->IsEnabled()) {
        SetCrossAugerOutputs(Duties{});
        return;
    }
    const int state = m_ControlState->Read();
    switch (state) {
    case ControlState_Off:
        SetCrossAugerOutputs(Duties{});
        break;
    case ControlState_Spreading:
        RunSelectedCrossAugers(false);
        break;
    case ControlState_Unload:
    case ControlState_Calibration:
        RunSelectedCrossAugers(true);
        break;
    default:
        if (ChainedOutputs<CrossAuger>::IsTestState(state)) {
            SetCrossAugerOutputs(ChainedOutputs<CrossAuger>::TestDuties(state));
            break;
        }
        SetCrossAugerOutputs(Duties{});
        kit::Log::Error("CrossAugerController::UpdateCrossAugerController:  Invalid state detected; cross outputs off.");
        break;
    }
}

void CrossAugerController::OnDisplayTimer()
{
    m_CrossAugers.Show();
}

void CrossAugerController::OnCrossAugerRightChanged()
{
    // The timer is enabled before the update so that the update writes zero duties, and the
    // display shows the stop at once rather than at the next tick.
    m_PauseTimer->SetEnabled(true);
    UpdateCrossAugerController();
    OnDisplayTimer();
}

void CrossAugerController::OnPauseTimer()
{
    // The timer is disabled first so that the update takes up the control state again; the display
    // then shows the restored duties.
    m_PauseTimer->SetEnabled(false);
    UpdateCrossAugerController();
    OnDisplayTimer();
}
