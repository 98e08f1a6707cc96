#pragma once

#include "behaviours/joysticks/JoystickFunctionProxy.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>

// A numbered set of joystick functions driven together: every stick value it
// receives goes unchanged to each member, in the order they were added.
class Combo : public JoystickFunctionProxy {
public:
    explicit Combo(std::uint8_t number) : comboNumber(number) {}

    // Set by the owning joystick. The combo never calls it: each member reports its
    // own state changes.
    std::function<void()> StateChanged;

    // Appends a member; duplicates are kept, and a function may be in several combos.
    void AddFunction(std::shared_ptr<JoystickFunctionInterface> function);
    const std::list<std::shared_ptr<JoystickFunctionInterface>>& Members() const { return comboMembers; }

    std::uint8_t GetNumber() override { return comboNumber; }
    void SetValues(int forward, int backward, int left, int right, int leftTwist, int rightTwist) override;
    void SetValue(Orientation orientation, int value) override;
    void UpdateMoving() override;

private:
    std::list<std::shared_ptr<JoystickFunctionInterface>> comboMembers;
    const std::uint8_t comboNumber;
};
