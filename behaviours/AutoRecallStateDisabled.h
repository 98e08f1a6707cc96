#pragma once

#include "behaviours/AutoRecallState.h"

// The enable input is off.
class AutoRecallStateDisabled final : public AutoRecallState {
public:
    static const AutoRecallStateDisabled& Instance();

    void Handle(AutoRecall& recall) const override;
    bool IsRecalling() const override { return false; }
    const char* Name() const override { return "Disabled"; }

private:
    AutoRecallStateDisabled() = default;
};
