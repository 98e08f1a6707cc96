#include "behaviours/AutoRecallState.h"

#include "behaviours/AutoRecall.h"
#include "behaviours/AutoRecallStateDisabled.h"
#include "behaviours/AutoRecallStateEStopped.h"
#include "behaviours/AutoRecallStateReset.h"
#include "behaviours/AutoRecallStateStopped.h"
#include "behaviours/AutoRecallStateStuck.h"

bool AutoRecallState::HeldOff(AutoRecall& recall)
{
    if (recall.IsEStopped())
        recall.ChangeState(AutoRecallStateEStopped::Instance());
    else if (recall.IsStuck())
        recall.ChangeState(AutoRecallStateStuck::Instance());
    else if (recall.IsDisabled())
        recall.ChangeState(AutoRecallStateDisabled::Instance());
    else
        return false;
    return true;
}

void AutoRecallState::ResetWhenReleased(AutoRecall& recall)
{
    if (recall.IsAvailable() && !recall.IsActivated())
        recall.ChangeState(AutoRecallStateReset::Instance());
}

void AutoRecallState::LeaveHalt(AutoRecall& recall)
{
    if (recall.IsDisabled())
        recall.ChangeState(AutoRecallStateDisabled::Instance());
    else if (recall.IsAvailable())
        recall.ChangeState(AutoRecallStateReset::Instance());
    else
        recall.ChangeState(AutoRecallStateStopped::Instance());
}
