#pragma once

#include "behaviours/AutoRecallState.h"

// The owner drives its output until the time runs out, the activation is released (time
// 0), the function moves or the system forbids movement.
class AutoRecallStateRecalling final : public AutoRecallState {
public:
    void Handle(AutoRecall& recall) const override;
    void Cancel(AutoRecall& recall) const override;
    bool IsRecalling() const override { return true; }
    const char* Name() const override { return "Recalling"; }

private:
    // The one state is AutoRecall::Recalling.
    friend class AutoRecall;
    AutoRecallStateRecalling() = default;
};
