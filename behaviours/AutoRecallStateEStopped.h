#pragma once

#include "behaviours/AutoRecallState.h"

// The E-stop is on, or a switch disabled the recall.
class AutoRecallStateEStopped final : public AutoRecallState {
public:
    void Handle(AutoRecall& recall) const override;
    bool IsRecalling() const override { return false; }
    const char* Name() const override { return "EStopped"; }

private:
    // The one state is AutoRecall::EStopped.
    friend class AutoRecall;
    AutoRecallStateEStopped() = default;
};
