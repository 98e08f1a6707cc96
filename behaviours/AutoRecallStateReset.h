#pragma once

#include "behaviours/AutoRecallState.h"

// Armed and waiting for the activation.
class AutoRecallStateReset final : public AutoRecallState {
public:
    void Handle(AutoRecall& recall) const override;
    bool IsRecalling() const override { return false; }
    const char* Name() const override { return "Reset"; }

private:
    // The one state is AutoRecall::Reset.
    friend class AutoRecall;
    AutoRecallStateReset() = default;
};
