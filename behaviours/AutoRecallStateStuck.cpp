#include "behaviours/AutoRecallStateStuck.h"

#include "behaviours/AutoRecall.h"
#include "behaviours/AutoRecallStateEStopped.h"

const AutoRecallStateStuck& AutoRecallStateStuck::Instance()
{
    static const AutoRecallStateStuck instance;
    return instance;
}

void AutoRecallStateStuck::Handle(AutoRecall& recall) const
{
    if (recall.IsEStopped())
        recall.ChangeState(AutoRecallStateEStopped::Instance());
    else if (!recall.IsActivated() && !recall.IsStuck())
        LeaveHalt(recall);
}
