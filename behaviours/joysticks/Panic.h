#pragma once

#include "behaviours/joysticks/JoystickFunctionProxy.h"

#include <array>
#include <map>
#include <memory>

// Sends the stick value of one orientation, the panic orientation, to a set of target
// functions, each in the orientations configured for it (0 in the others). It has no
// number.
class Panic : public JoystickFunctionProxy {
public:
    Panic() = default;

    void SetOrientation(Orientation orientation) { panicOrientation = orientation; }
    // Keeps the target under its number (replacing an earlier one) and flags the
    // orientation for it; an orientation outside Forward to RightTwist flags nothing,
    // so the target then only receives UpdateMoving.
    void AddFunction(unsigned number, Orientation orientation, std::shared_ptr<JoystickFunctionInterface> target);

    void SetValues(int forward, int backward, int left, int right, int leftTwist, int rightTwist) override;
    // Acts only on the panic orientation; the targets receive SetValues.
    void SetValue(Orientation orientation, int value) override;
    void UpdateMoving() override;

private:
    using Flags = std::array<bool, 6>;

    void Drive(int value);

    Orientation panicOrientation = Orientation::Backward;
    std::map<unsigned, Flags> targetOrientations;
    std::map<unsigned, std::shared_ptr<JoystickFunctionInterface>> panicTargets;
};
