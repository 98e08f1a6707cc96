/*
 * Stopped state step: unless HeldOff holds, the recall is handed to ResetWhenReleased.
 */
#include "behaviours/AutoRecallStateStopped.h"

void AutoRecallStateStopped::Handle(AutoRecall& recall) const
{
    if (!HeldOff(recall))
        ResetWhenReleased(recall);
}
