/*
 * Runs the Oxvel grip's selection state machine. Three axes feed six direction values. The
 * interlock moves the joystick between idle, waiting and active. A 250 ms timer, started at the
 * first deflection after centre, closes the selection window. Enable changes that arrive through
 * the hooks either pick the selected layer while idle or switch the live one while active.
 */
#include "behaviours/joysticks/Oxvel/Joystick.h"

#include "behaviours/BehaviorVisitor.h"
#include "behaviours/joysticks/Combo.h"
#include "behaviours/joysticks/EnableHooks.h"
#include "behaviours/joysticks/Oxvel/JoystickFunction.h"
#include "behaviours/joysticks/Panic.h"
#include "CoreData/LocalFactory.h"
#include "kit/Log.h"

#include <utility>

namespace Oxvel {

namespace {

constexpr int SelectionWindowMilliseconds = 250;

std::shared_ptr<CoreData::Datum<int>> Reading(const std::string& name)
{
    return CoreData::LocalFactory::GetDatum<int>(name, false);
}

} // namespace

Joystick::Joystick(std::uint8_t moduleNumber, std::shared_ptr<CoreData::ITimer> selectionTimer)
    : JoystickBase("Oxvel", moduleNumber, 1),
      interlockItem(CoreData::LocalFactory::GetDatum<bool>("OxvelInterlock", false)),
      leftTwistValue(CoreData::WriteCachedDatum<int>::CreateDiscrete()),
      rightTwistValue(CoreData::WriteCachedDatum<int>::CreateDiscrete()),
      activeNameItem(CoreData::WriteCachedDatum<std::string>::Get("ActiveOxvelFunction")),
      timer(std::move(selectionTimer))
{
    // Function 0 is created first, so active and selected start on a layer rather than null.
    mainFunction = GetFunction(0);
    active = mainFunction;
    selected = mainFunction;

    firstAxis = std::make_shared<Axis>(Reading("OxvelXAxis"), leftValue, rightValue);
    secondAxis = std::make_shared<Axis>(Reading("OxvelYAxis"), backwardValue, forwardValue);
    thirdAxis = std::make_shared<Axis>(Reading("OxvelZAxis"), leftTwistValue, rightTwistValue);

    timer->SetEnabled(false);
    timer->handler = [this](CoreData::ITimer&) { OnSelectionTimeout(); };
    interlockItem->changed = [this](CoreData::Datum<bool>&, const bool& value) { OnInterlockChanged(value); };
    for (const auto& axis : {firstAxis, secondAxis, thirdAxis})
        axis->Changed = [this] { OnAxisChanged(); };
}

Joystick::~Joystick()
{
    // The timer is the creator's, and functions, combos and panics may outlive the
    // joystick in other hands.
    timer->SetEnabled(false);
    timer->handler = nullptr;
    interlockItem->changed = nullptr;
    // Clearing the hooks keeps layers that outlive the joystick from calling back into it.
    for (const Table* table : {&functions, &combos, &panics})
        ClearEnableHooks(*table);
}

void Joystick::Accept(BehaviorVisitor& visitor)
{
    visitor.VisitJoystick(*this);
}

void Joystick::AddInterlock(const std::string&, bool)
{
    kit::Log::Debug("Oxvel::Joystick::AddInterlock::Placeholder!");
}

void Joystick::Initialize()
{
    kit::Log::Debug("Oxvel::Joystick::Initialize::Placeholder!");
}

EnableHandler Joystick::EnableHook()
{
    return [this](const std::shared_ptr<JoystickFunctionInterface>& object, bool enabled) {
        OnFunctionEnableChanged(object, enabled);
    };
}

std::shared_ptr<JoystickFunctionInterface> Joystick::GetFunction(std::uint8_t number)
{
    return GetOrCreate(
        functions, number,
        [&] { return std::make_shared<JoystickFunction>(partName + std::to_string(moduleNumber) + "_JS1", number); },
        EnableHook());
}

std::shared_ptr<JoystickFunctionInterface> Joystick::GetCombo(std::uint8_t number)
{
    return GetOrCreate(combos, number, [&] { return std::make_shared<Combo>(number); }, EnableHook());
}

std::shared_ptr<JoystickFunctionInterface> Joystick::GetPanic(std::uint8_t number)
{
    return GetOrCreate(panics, number, [] { return std::make_shared<Panic>(); }, EnableHook());
}

void Joystick::CheckDeflection()
{
    // Any nonzero value in any of the six directions counts as off centre, twist included.
    const bool deflected = forwardValue->Read() != 0 || backwardValue->Read() != 0 || leftValue->Read() != 0 ||
                           rightValue->Read() != 0 || leftTwistValue->Read() != 0 || rightTwistValue->Read() != 0;
    if (deflected) {
        // Only the first deflection after centre starts the window's count-down.
        if (centred) {
            centred = false;
            timer->SetInterval(SelectionWindowMilliseconds);
            timer->SetEnabled(true);
            windowOpen = true;
        }
        return;
    }
    // Back at centre, the timer stops and the window reopens at once, however long the stick was
    // out.
    timer->SetEnabled(false);
    centred = true;
    windowOpen = true;
}

void Joystick::OnSelectionTimeout()
{
    // Closes the window until the stick returns to centre. A later deflection cannot restart the
    // timer, because centred is still false.
    windowOpen = false;
    timer->SetEnabled(false);
}

void Joystick::OnAxisChanged()
{
    CheckDeflection();
    // While idle, or while waiting with the window closed, an axis change only updates the window
    // state.
    if (state == Active) {
        active->SetValues(forwardValue->Read(), backwardValue->Read(), leftValue->Read(), rightValue->Read(),
                          leftTwistValue->Read(), rightTwistValue->Read());
    } else if (state == Waiting && WindowOpen()) {
        if (!interlockItem->Read()) {
            state = Idle;
        } else {
            // Back at centre with the interlock still held: the main function goes
            // live and is fed from the next axis change on.
            active = mainFunction;
            state = Active;
            activeNameItem->Write(mainFunction->GetName());
        }
    }
}

void Joystick::Deactivate()
{
    // Zeros all six directions of the current layer but leaves active pointing at it, so callers
    // either replace it or leave the active state.
    activeNameItem->Write("");
    CheckDeflection();
    active->SetValues(0, 0, 0, 0, 0, 0);
}

void Joystick::Activate()
{
    // Worked order: with selected set to combo 2 and active set to main, main gets zeros, combo 2
    // goes live and its name is published, the selection returns to main, and OnAxisChanged at
    // once sends the present stick values to combo 2.
    Deactivate();
    active = selected;
    activeNameItem->Write(active->GetName());
    selected = mainFunction;
    OnAxisChanged();
}

void Joystick::OnInterlockChanged(bool value)
{
    // A press counts only inside the window. When pressed late, the joystick waits until the stick
    // returns to centre while the interlock is still held.
    if (state == Idle && value) {
        if (WindowOpen()) {
            state = Active;
            Activate();
        } else {
            state = Waiting;
        }
    } else if (state == Waiting && !value) {
        state = Idle;
    } else if (state == Active && !value) {
        Deactivate();
        state = Idle;
    }
}

void Joystick::OnFunctionEnableChanged(const std::shared_ptr<JoystickFunctionInterface>& function, bool enabled)
{
    switch (state) {
    case Idle:
        // An enable turning on outside the window is ignored. An enable turning off clears the
        // selection only for the selected layer.
        if (enabled && WindowOpen())
            selected = function;
        else if (!enabled && function == selected)
            selected = mainFunction;
        break;
    case Waiting:
        break;
    case Active:
        if (enabled) {
            // Switching while live needs an open window and a live layer that is either main or of
            // type 1. A type 1 layer stays live when its own enable goes off.
            if (WindowOpen() && (active == mainFunction || active->Type() == 1)) {
                selected = function;
                Activate();
            }
        } else if (function == active && active->Type() != 1) {
            Deactivate();
            // With the window closed, the joystick waits; once the stick centres with the
            // interlock still held, the main function takes over.
            if (WindowOpen()) {
                selected = mainFunction;
                Activate();
            } else {
                state = Waiting;
            }
        }
        break;
    }
}

} // namespace Oxvel
