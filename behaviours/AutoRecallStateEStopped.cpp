#include "behaviours/AutoRecallStateEStopped.h"

#include "behaviours/AutoRecall.h"
#include "behaviours/AutoRecallStateStuck.h"

const AutoRecallStateEStopped& AutoRecallStateEStopped::Instance()
{
    static const AutoRecallStateEStopped instance;
    return instance;
}

void AutoRecallStateEStopped::Handle(AutoRecall& recall) const
{
    if (recall.IsEStopped())
        return;
    if (recall.IsActivated() || recall.IsStuck())
        recall.ChangeState(AutoRecallStateStuck::Instance());
    else
        LeaveHalt(recall);
}
