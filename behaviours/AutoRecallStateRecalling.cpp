#include "behaviours/AutoRecallStateRecalling.h"

#include "behaviours/AutoRecall.h"
#include "behaviours/AutoRecallStateHome.h"
#include "behaviours/AutoRecallStateReset.h"
#include "behaviours/AutoRecallStateStopped.h"

const AutoRecallStateRecalling& AutoRecallStateRecalling::Instance()
{
    static const AutoRecallStateRecalling instance;
    return instance;
}

void AutoRecallStateRecalling::Handle(AutoRecall& recall) const
{
    // Held off, the timer runs on; its expiry only evaluates again.
    if (HeldOff(recall))
        return;
    if (recall.OppositeMovement() != 0 || recall.OwnMovement() != 0 || !recall.IsAvailable()) {
        recall.StopTimer();
        recall.ChangeState(AutoRecallStateStopped::Instance());
        recall.CancelAllAutoRecalls();
    } else if (!recall.IsActivated() && recall.TimeIsZero()) {
        recall.StopTimer();
        recall.ChangeState(AutoRecallStateReset::Instance());
    } else if (!recall.TimeIsZero() && !recall.TimerRunning()) {
        // The time has run out.
        recall.ChangeState(AutoRecallStateHome::Instance());
    }
}

void AutoRecallStateRecalling::Cancel(AutoRecall& recall) const
{
    recall.StopTimer();
    recall.ChangeState(AutoRecallStateStopped::Instance());
}
