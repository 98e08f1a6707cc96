/*
 * Stuck state step: an E-stop moves to EStopped first; otherwise the halt ends only once
 * activation and stuck are both off.
 */
#include "behaviours/AutoRecallStateStuck.h"

#include "behaviours/AutoRecall.h"
#include "behaviours/AutoRecallStateEStopped.h"

void AutoRecallStateStuck::Handle(AutoRecall& recall) const
{
    if (recall.IsEStopped())
        recall.ChangeState(AutoRecall::EStopped);
    else if (!recall.IsActivated() && !recall.IsStuck())
        LeaveHalt(recall);
}
