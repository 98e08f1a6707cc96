/*
 * Holds each layer's enable item, which starts as an unnamed holder reading false, can be rebound
 * to a named input, and passes every change of the bound item to EnableChanged through
 * OnEnableChanged.
 */
#include "behaviours/joysticks/JoystickFunctionInterface.h"

#include "behaviours/InputBinding.h"
#include "CoreData/DiscreteDatum.h"

#include <utility>

JoystickFunctionInterface::JoystickFunctionInterface() : enableItem(CoreData::DiscreteDatum<bool>::Create()) {}

void JoystickFunctionInterface::OnEnableChanged(bool value)
{
    if (EnableChanged)
        EnableChanged(value);
}

void JoystickFunctionInterface::BindEnable(const std::string& name, bool local)
{
    auto item = AcquireInput<bool>(name, local);
    item->changed = [this](CoreData::Datum<bool>&, const bool& value) { OnEnableChanged(value); };
    enableItem = std::move(item);
}
