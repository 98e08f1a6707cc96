#pragma once

#include "behaviours/joysticks/Axis.h"
#include "behaviours/joysticks/EnableHooks.h"
#include "behaviours/joysticks/JoystickBase.h"
#include "behaviours/joysticks/JoystickFunctionInterface.h"
#include "CoreData/Datum.h"
#include "CoreData/ITimer.h"
#include "CoreData/WriteCachedDatum.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Oxvel {

// The joystick of the Oxvel grip: X ("OxvelXAxis", left/right), Y ("OxvelYAxis",
// backward/forward) and the twist axis Z ("OxvelZAxis", left/right twist), and the
// interlock switch "OxvelInterlock".
//
// A function is live only while the interlock is held, and the interlock counts only
// when it was pressed with the stick centred or within 250 ms of the stick leaving
// centre (the selection window). Which function goes live is chosen by the enable
// inputs: an enable going on while the window is open selects that function for the
// next activation, and after each activation the selection falls back to the main
// function. The live function receives all six direction values; its name is
// published in "ActiveOxvelFunction" ("" while none is live).
class Joystick : public JoystickBase {
public:
    // 0 idle (interlock released), 1 waiting (interlock held but pressed too late),
    // 2 active (a function is live).
    enum State { Idle = 0, Waiting = 1, Active = 2 };

    // The timer measures the selection window; the joystick sets its interval,
    // handler and enable state.
    Joystick(std::uint8_t moduleNumber, std::shared_ptr<CoreData::ITimer> selectionTimer);
    ~Joystick() override;

    void Accept(BehaviorVisitor& visitor) override;
    // The interlock is always "OxvelInterlock": only logs.
    void AddInterlock(const std::string& name, bool local) override;
    std::shared_ptr<JoystickFunctionInterface> GetCombo(std::uint8_t number) override;
    std::shared_ptr<JoystickFunctionInterface> GetFunction(std::uint8_t number) override;
    std::shared_ptr<JoystickFunctionInterface> GetPanic(std::uint8_t number) override;
    // Nothing to do: the joystick runs from its construction on. Only logs.
    void Initialize() override;

    int GetState() const { return state; }

    void OnAxisChanged();
    void OnInterlockChanged(bool value);
    void OnFunctionEnableChanged(const std::shared_ptr<JoystickFunctionInterface>& function, bool enabled);
    void OnSelectionTimeout();

private:
    using Table = std::map<std::uint8_t, std::shared_ptr<JoystickFunctionInterface>>;

    // Follows the stick: the window opens while centred and closes 250 ms after the
    // stick left centre.
    void CheckDeflection();
    void Activate();
    void Deactivate();
    // Passes an object's enable changes to OnFunctionEnableChanged.
    EnableHandler EnableHook();
    bool WindowOpen() const { return windowOpen; }

    bool centred = true;
    bool windowOpen = true;
    int state = Idle;
    std::shared_ptr<CoreData::Datum<bool>> interlockItem;
    const std::shared_ptr<CoreData::WriteCachedDatum<int>> leftTwistValue;
    const std::shared_ptr<CoreData::WriteCachedDatum<int>> rightTwistValue;
    std::shared_ptr<CoreData::WriteCachedDatum<std::string>> activeNameItem;
    std::shared_ptr<Axis> thirdAxis;
    std::shared_ptr<CoreData::ITimer> timer;
    std::shared_ptr<JoystickFunctionInterface> mainFunction;
    std::shared_ptr<JoystickFunctionInterface> active;
    std::shared_ptr<JoystickFunctionInterface> selected;
    Table functions;
    Table combos;
    Table panics;
};

} // namespace Oxvel
