/*
 * Shared rules that the concrete states combine in their Handle: each one tests the AutoRecall's
 * inputs and makes at most one ChangeState call.
 */
#include "behaviours/AutoRecallState.h"

#include "behaviours/AutoRecall.h"
#include "behaviours/AutoRecallStateDisabled.h"
#include "behaviours/AutoRecallStateEStopped.h"
#include "behaviours/AutoRecallStateReset.h"
#include "behaviours/AutoRecallStateStopped.h"
#include "behaviours/AutoRecallStateStuck.h"

bool AutoRecallState::HeldOff(AutoRecall& recall)
{
    // The order sets the priority: with the E-stop on and the enable off, the result is EStopped,
    // not Disabled.
    if (recall.IsEStopped())
        recall.ChangeState(AutoRecall::EStopped);
    else if (recall.IsStuck())
        recall.ChangeState(AutoRecall::Stuck);
    else if (recall.IsDisabled())
        recall.ChangeState(AutoRecall::Disabled);
    else
        return false;
    return true;
}

void AutoRecallState::ResetWhenReleased(AutoRecall& recall)
{
    // Otherwise nothing changes, so the recall stays where it is while the activation is held.
    if (recall.IsAvailable() && !recall.IsActivated())
        recall.ChangeState(AutoRecall::Reset);
}

void AutoRecallState::LeaveHalt(AutoRecall& recall)
{
    if (recall.IsDisabled())
        recall.ChangeState(AutoRecall::Disabled);
    else if (recall.IsAvailable())
        recall.ChangeState(AutoRecall::Reset);
    else
        recall.ChangeState(AutoRecall::Stopped);
}
