#include "behaviours/AutoRecallStateDisabled.h"

const AutoRecallStateDisabled& AutoRecallStateDisabled::Instance()
{
    static const AutoRecallStateDisabled instance;
    return instance;
}

void AutoRecallStateDisabled::Handle(AutoRecall& recall) const
{
    if (!HeldOff(recall))
        ResetWhenReleased(recall);
}
