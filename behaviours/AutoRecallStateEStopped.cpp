/*
 * Waits for the E-stop to read off, then goes to Stuck if the activation or its stuck companion is
 * on, and otherwise through LeaveHalt.
 */
#include "behaviours/AutoRecallStateEStopped.h"

#include "behaviours/AutoRecall.h"
#include "behaviours/AutoRecallStateStuck.h"

void AutoRecallStateEStopped::Handle(AutoRecall& recall) const
{
    if (recall.IsEStopped())
        return;
    if (recall.IsActivated() || recall.IsStuck())
        recall.ChangeState(AutoRecall::Stuck);
    else
        LeaveHalt(recall);
}
