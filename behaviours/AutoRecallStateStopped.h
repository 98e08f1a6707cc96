#pragma once

#include "behaviours/AutoRecallState.h"

// The recall was interrupted; rearmed once the system is available and the activation
// released.
class AutoRecallStateStopped final : public AutoRecallState {
public:
    void Handle(AutoRecall& recall) const override;
    bool IsRecalling() const override { return false; }
    const char* Name() const override { return "Stopped"; }

private:
    // The one state is AutoRecall::Stopped.
    friend class AutoRecall;
    AutoRecallStateStopped() = default;
};
