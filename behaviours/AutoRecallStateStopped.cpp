#include "behaviours/AutoRecallStateStopped.h"

const AutoRecallStateStopped& AutoRecallStateStopped::Instance()
{
    static const AutoRecallStateStopped instance;
    return instance;
}

void AutoRecallStateStopped::Handle(AutoRecall& recall) const
{
    if (!HeldOff(recall))
        ResetWhenReleased(recall);
}
