/*
 * Any held-off rule wins, and own movement is ignored. Example: opposite movement 20 with the
 * activation off gives Reset, and with it on gives Stopped; no movement while unavailable gives
 * Stopped; otherwise Home stays.
 */
#include "behaviours/AutoRecallStateHome.h"

#include "behaviours/AutoRecall.h"
#include "behaviours/AutoRecallStateReset.h"
#include "behaviours/AutoRecallStateStopped.h"

void AutoRecallStateHome::Handle(AutoRecall& recall) const
{
    if (HeldOff(recall))
        return;
    const bool movedBack = recall.OppositeMovement() != 0;
    if (movedBack && !recall.IsActivated())
        recall.ChangeState(AutoRecall::Reset);
    else if (!recall.IsAvailable() || movedBack)
        recall.ChangeState(AutoRecall::Stopped);
}
