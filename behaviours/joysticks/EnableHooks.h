#pragma once

#include "behaviours/joysticks/JoystickFunctionInterface.h"

#include <functional>
#include <map>
#include <memory>
#include <utility>

// The tables in which the joysticks that choose their live function by the enable
// inputs keep their functions, combos and panics, each object's enable changes
// reported to the joystick together with the object.
using EnableHandler = std::function<void(const std::shared_ptr<JoystickFunctionInterface>&, bool)>;

// The object under the key; on first use made by make() and its enable changes
// passed to the handler. The hook holds the object weakly: the object holds the hook.
template <typename Key, typename Make>
std::shared_ptr<JoystickFunctionInterface> GetOrCreate(std::map<Key, std::shared_ptr<JoystickFunctionInterface>>& table,
                                                       Key key, Make make, const EnableHandler& handler)
{
    auto& object = table[key];
    if (!object) {
        object = make();
        std::weak_ptr<JoystickFunctionInterface> weak = object;
        object->EnableChanged = [weak, handler](bool enabled) {
            if (auto self = weak.lock())
                handler(self, enabled);
        };
    }
    return object;
}

// Drops the hooks: the objects may outlive their joystick in other hands.
template <typename Key>
void ClearEnableHooks(const std::map<Key, std::shared_ptr<JoystickFunctionInterface>>& table)
{
    for (const auto& entry : table)
        entry.second->EnableChanged = nullptr;
}
