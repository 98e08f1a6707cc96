/*
 * Fans the panic orientation's stick value out to the targets. SetValues and SetValue pick that
 * one value, Drive builds six values per target from its flags, and UpdateMoving goes to every
 * stored target.
 */
#include "behaviours/joysticks/Panic.h"

#include <array>
#include <cstddef>
#include <utility>

void Panic::AddFunction(unsigned number, Orientation orientation, std::shared_ptr<JoystickFunctionInterface> target)
{
    // A repeated number replaces the target but keeps its earlier flags, so orientations
    // accumulate per number.
    panicTargets[number] = std::move(target);
    const int index = static_cast<int>(orientation);
    if (index >= static_cast<int>(Orientation::Forward) && index <= static_cast<int>(Orientation::RightTwist))
        targetOrientations[number][static_cast<std::size_t>(index)] = true;
}

void Panic::SetValues(int forward, int backward, int left, int right, int leftTwist, int rightTwist)
{
    // A panic orientation outside the six drives 0.
    int value = 0;
    switch (panicOrientation) {
    case Orientation::Forward: value = forward; break;
    case Orientation::Backward: value = backward; break;
    case Orientation::Left: value = left; break;
    case Orientation::Right: value = right; break;
    case Orientation::LeftTwist: value = leftTwist; break;
    case Orientation::RightTwist: value = rightTwist; break;
    }
    // E.g. with Backward as the panic orientation and backward at 40, each target gets 40 in every
    // orientation flagged for it and 0 in the others.
    Drive(value);
}

void Panic::SetValue(Orientation orientation, int value)
{
    if (orientation == panicOrientation)
        Drive(value);
}

void Panic::UpdateMoving()
{
    for (const auto& [number, target] : panicTargets)
        target->UpdateMoving();
}

void Panic::Drive(int value)
{
    // Only numbers with a flag are driven, because an out-of-range orientation never creates an
    // entry here.
    for (const auto& [number, flags] : targetOrientations) {
        std::array<int, 6> values{};
        for (std::size_t o = 0; o < values.size(); ++o)
            values[o] = flags[o] ? value : 0;
        panicTargets.at(number)->SetValues(values[0], values[1], values[2], values[3], values[4], values[5]);
    }
}
