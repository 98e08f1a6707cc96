#pragma once

#include "behaviours/AutoRecallState.h"

// The recall has completed; a movement back or a loss of availability rearms it.
class AutoRecallStateHome final : public AutoRecallState {
public:
    void Handle(AutoRecall& recall) const override;
    bool IsRecalling() const override { return false; }
    const char* Name() const override { return "Home"; }

private:
    // The one state is AutoRecall::Home.
    friend class AutoRecall;
    AutoRecallStateHome() = default;
};
