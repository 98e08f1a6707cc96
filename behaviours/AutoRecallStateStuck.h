#pragma once

#include "behaviours/AutoRecallState.h"

// The activation input was on when it was bound or re-enabled, or its stuck companion is
// on; the recall's stuck flag is on.
class AutoRecallStateStuck final : public AutoRecallState {
public:
    void Handle(AutoRecall& recall) const override;
    bool IsRecalling() const override { return false; }
    const char* Name() const override { return "Stuck"; }

private:
    // The one state is AutoRecall::Stuck.
    friend class AutoRecall;
    AutoRecallStateStuck() = default;
};
