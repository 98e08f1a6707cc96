/*
 * Held-off rules come first; failing those, Disabled goes to Reset once the system is available
 * and the activation is released.
 */
#include "behaviours/AutoRecallStateDisabled.h"

void AutoRecallStateDisabled::Handle(AutoRecall& recall) const
{
    if (!HeldOff(recall))
        ResetWhenReleased(recall);
}
