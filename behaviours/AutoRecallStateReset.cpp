/*
 * Waits for the activation once no held-off rule applies. With no movement in either direction it
 * arms the timer and starts recalling; otherwise it goes to Stopped.
 */
#include "behaviours/AutoRecallStateReset.h"

#include "behaviours/AutoRecall.h"
#include "behaviours/AutoRecallStateRecalling.h"
#include "behaviours/AutoRecallStateStopped.h"

void AutoRecallStateReset::Handle(AutoRecall& recall) const
{
    if (HeldOff(recall) || !recall.IsActivated())
        return;
    if (recall.OppositeMovement() == 0 && recall.OwnMovement() == 0) {
        recall.StartTimer();
        recall.ChangeState(AutoRecall::Recalling);
    } else {
        // Activated while the function moves.
        recall.StopTimer();
        recall.ChangeState(AutoRecall::Stopped);
    }
}
