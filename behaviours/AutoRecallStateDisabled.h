#pragma once

#include "behaviours/AutoRecallState.h"

// The enable input is off.
class AutoRecallStateDisabled final : public AutoRecallState {
public:
    void Handle(AutoRecall& recall) const override;
    bool IsRecalling() const override { return false; }
    const char* Name() const override { return "Disabled"; }

private:
    // The one state is AutoRecall::Disabled.
    friend class AutoRecall;
    AutoRecallStateDisabled() = default;
};
