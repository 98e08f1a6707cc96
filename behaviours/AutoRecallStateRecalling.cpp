/*
 * Decides when a running recall ends and how its timer is stopped; Cancel serves the cancel
 * broadcast, Enable and Disable.
 */
#include "behaviours/AutoRecallStateRecalling.h"

#include "behaviours/AutoRecall.h"
#include "behaviours/AutoRecallStateHome.h"
#include "behaviours/AutoRecallStateReset.h"
#include "behaviours/AutoRecallStateStopped.h"

void AutoRecallStateRecalling::Handle(AutoRecall& recall) const
{
    // Held off, the timer runs on; its expiry only evaluates again.
    if (HeldOff(recall))
        return;
    // Movement in either direction, or a loss of availability, stops this recall and then
    // broadcasts a stop to all the others; the state is set to Stopped before the broadcast goes
    // out.
    if (recall.OppositeMovement() != 0 || recall.OwnMovement() != 0 || !recall.IsAvailable()) {
        recall.StopTimer();
        recall.ChangeState(AutoRecall::Stopped);
        recall.CancelAllAutoRecalls();
    } else if (!recall.IsActivated() && recall.TimeIsZero()) {
        recall.StopTimer();
        recall.ChangeState(AutoRecall::Reset);
    } else if (!recall.TimeIsZero() && !recall.TimerRunning()) {
        // The time has run out.
        recall.ChangeState(AutoRecall::Home);
    }
}

void AutoRecallStateRecalling::Cancel(AutoRecall& recall) const
{
    recall.StopTimer();
    recall.ChangeState(AutoRecall::Stopped);
}
