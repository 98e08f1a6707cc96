#include "behaviours/AutoRecallStateHome.h"

#include "behaviours/AutoRecall.h"
#include "behaviours/AutoRecallStateReset.h"
#include "behaviours/AutoRecallStateStopped.h"

const AutoRecallStateHome& AutoRecallStateHome::Instance()
{
    static const AutoRecallStateHome instance;
    return instance;
}

void AutoRecallStateHome::Handle(AutoRecall& recall) const
{
    if (HeldOff(recall))
        return;
    const bool movedBack = recall.OppositeMovement() != 0;
    if (movedBack && !recall.IsActivated())
        recall.ChangeState(AutoRecallStateReset::Instance());
    else if (!recall.IsAvailable() || movedBack)
        recall.ChangeState(AutoRecallStateStopped::Instance());
}
