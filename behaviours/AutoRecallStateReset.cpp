#include "behaviours/AutoRecallStateReset.h"

#include "behaviours/AutoRecall.h"
#include "behaviours/AutoRecallStateRecalling.h"
#include "behaviours/AutoRecallStateStopped.h"

const AutoRecallStateReset& AutoRecallStateReset::Instance()
{
    static const AutoRecallStateReset instance;
    return instance;
}

void AutoRecallStateReset::Handle(AutoRecall& recall) const
{
    if (HeldOff(recall) || !recall.IsActivated())
        return;
    if (recall.OppositeMovement() == 0 && recall.OwnMovement() == 0) {
        recall.StartTimer();
        recall.ChangeState(AutoRecallStateRecalling::Instance());
    } else {
        // Activated while the function moves.
        recall.StopTimer();
        recall.ChangeState(AutoRecallStateStopped::Instance());
    }
}
