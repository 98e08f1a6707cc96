/*
 * Fans out each stick call: every value or update request goes unchanged to each member in
 * insertion order, so a duplicated member receives it twice.
 */
#include "behaviours/joysticks/Combo.h"

#include <utility>

void Combo::AddFunction(std::shared_ptr<JoystickFunctionInterface> function)
{
    // The combo shares ownership, so the member stays alive while any combo or joystick holds it.
    comboMembers.push_back(std::move(function));
}

void Combo::SetValues(int forward, int backward, int left, int right, int leftTwist, int rightTwist)
{
    for (const auto& member : comboMembers)
        member->SetValues(forward, backward, left, right, leftTwist, rightTwist);
}

void Combo::SetValue(Orientation orientation, int value)
{
    for (const auto& member : comboMembers)
        member->SetValue(orientation, value);
}

void Combo::UpdateMoving()
{
    for (const auto& member : comboMembers)
        member->UpdateMoving();
}
