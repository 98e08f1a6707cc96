/*
 * Turns the values a function receives into its output items. Values arrive from the joystick
 * through SetValues and SetValue, or from the chain inputs instead while the chain enable is on.
 * ApplyValues and ApplyValue store them in lastValues and pass each direction, with its opposite,
 * to any attached auto-recall and float. UpdateMoving then rewrites every owned output from
 * lastValues, letting override, limit, recall and float win in that order, sets the moving item
 * and calls StateChanged when something changed. Floats and auto-recalls call back through their
 * owner hooks, and E-stop, limit and override changes recompute outputs directly.
 */
#include "behaviours/joysticks/JoystickFunctionBase.h"

#include "behaviours/AutoRecall.h"
#include "behaviours/Float.h"
#include "behaviours/InputBinding.h"
#include "behaviours/joysticks/JoystickItemNames.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "kit/Log.h"

#include <utility>

namespace {

// The output item of each orientation, in Orientation order.
using NameBuilder = std::string (*)(const std::string&);
// Indexed by Index(orientation), so its order must match the Orientation enum, as must
// OrientationTexts and lastValues.
constexpr NameBuilder OutputNames[] = {ForwardDatumName, BackwardDatumName,   LeftDatumName,
                                       RightDatumName,   LeftTwistDatumName, RightTwistDatumName};

constexpr const char* OrientationTexts[] = {"Forward", "Backward", "Left", "Right", "LeftTwist", "RightTwist"};

std::string FunctionName(const std::string& joystickName, std::uint8_t number)
{
    // E.g. joystick "TZLR2_JS1" gives "TZLR2_JS1_MAIN" for 0 and "TZLR2_JS1_ALT3" for 3.
    if (number == 0)
        return joystickName + "_MAIN";
    return joystickName + "_ALT" + std::to_string(number);
}

} // namespace

JoystickFunctionBase::JoystickFunctionBase(const std::string& joystickName, std::uint8_t number, bool twist,
                                           bool startDisabled)
    : twistEnabled(twist), functionNumber(number)
{
    eStopItem = CoreData::Factory::latest()->Get<bool>("EStopSystemsHalted");
    functionName = FunctionName(joystickName, number);
    // The holder has no handler yet: nobody hears of the first value.
    enableItem->Write(number == 0 && !startDisabled);
    // A private holder until AddChainEnable binds a real input; the UpdateState call below reads
    // it.
    chainEnableItem = CoreData::DiscreteDatum<bool>::Create();
    movingItem = CoreData::WriteCachedDatum<bool>::GetLocal(functionName + "_Moving");
    // Every owned slot gets a holder, so reads never hit null before configuration binds an input.
    for (std::size_t o = 0; o < OrientationsOwned(); ++o) {
        chainInputs[o] = CoreData::DiscreteDatum<int>::Create();
        limitInputs[o] = CoreData::DiscreteDatum<bool>::Create();
        overrideInputs[o] = CoreData::DiscreteDatum<bool>::Create();
    }
    for (std::size_t o = 0; o < OrientationsOwned(); ++o)
        outputItems[o] = CoreData::LocalFactory::GetDatum<int>(OutputNames[o](functionName), false);
    // The E-stop gates overrides in UpdateOrientation, so its changes recompute every output.
    eStopItem->changed = [this](CoreData::Datum<bool>&, const bool&) { UpdateMoving(); };
    // Runs a first full pass, so the outputs and the moving item are written from the start.
    UpdateState(chainEnableItem->Read());
}

JoystickFunctionBase::~JoystickFunctionBase()
{
    // Floats and auto-recalls may outlive the function in other hands (the recall
    // times' registry holds every auto-recall).
    for (const auto& floatMode : attachedFloats)
        if (floatMode)
            floatMode->ownerHook = nullptr;
    for (const auto& recall : attachedAutoRecalls)
        if (recall)
            recall->ownerHook = nullptr;
}

// Any value outside the enum's range maps to OrientationCount, which callers test before indexing;
// Has treats it as not owned.
std::size_t JoystickFunctionBase::Index(Orientation orientation)
{
    const int index = static_cast<int>(orientation);
    if (index < 0 || index >= static_cast<int>(OrientationCount))
        return OrientationCount;
    return static_cast<std::size_t>(index);
}

bool JoystickFunctionBase::Has(Orientation orientation) const
{
    return Index(orientation) < OrientationsOwned();
}

void JoystickFunctionBase::AddEnable(const std::string& name, bool local)
{
    BindEnable(name, local);
}

void JoystickFunctionBase::AddChainEnable(const std::string& name, bool local)
{
    // Replaces the private holder. From now on each change of this input switches between chain
    // and stick, and the current value is applied at once.
    auto item = AcquireInput<bool>(name, local);
    item->changed = [this](CoreData::Datum<bool>&, const bool& value) { UpdateState(value); };
    chainEnableItem = std::move(item);
    UpdateState(chainEnableItem->Read());
}

void JoystickFunctionBase::AddJoystickChain(Orientation orientation, const std::string& name, bool local)
{
    const std::size_t o = Index(orientation);
    // Out-of-range orientations are dropped. An in-range one past the owned count is stored but
    // never hooked, since UpdateState hooks only owned slots.
    if (o == OrientationCount)
        return;
    // Followed from the next UpdateState(true) on.
    chainInputs[o] = AcquireInput<int>(name, local);
}

void JoystickFunctionBase::AddFunctionLimit(Orientation orientation, const std::string& name, bool local)
{
    BindModifier(limitInputs, "AddFunctionLimit", orientation, name, local);
}

void JoystickFunctionBase::AddOverride(Orientation orientation, const std::string& name, bool local)
{
    BindModifier(overrideInputs, "AddOverride", orientation, name, local);
}

void JoystickFunctionBase::BindModifier(PerOrientation<std::shared_ptr<CoreData::Datum<bool>>>& inputs,
                                        const char* operation, Orientation orientation, const std::string& name,
                                        bool local)
{
    if (!Has(orientation)) {
        // It would drive an output the function does not have.
        const std::size_t o = Index(orientation);
        // Names the orientation, or "such" for a value outside the enum.
        kit::Log::Error("JoystickFunctionBase::%s - %s has no %s output; input %s ignored", operation,
                        functionName.c_str(), o < OrientationCount ? OrientationTexts[o] : "such", name.c_str());
        return;
    }
    auto item = AcquireInput<bool>(name, local);
    // A change recomputes only this orientation; the moving item and StateChanged wait for the
    // next UpdateMoving.
    item->changed = [this, orientation](CoreData::Datum<bool>&, const bool&) { UpdateOrientation(orientation); };
    inputs[Index(orientation)] = std::move(item);
}

void JoystickFunctionBase::SetValues(int forward, int backward, int left, int right, int leftTwist, int rightTwist)
{
    // While the chain drives the function, stick values are dropped, not stored.
    if (ChainActive())
        return;
    ApplyValues(forward, backward, left, right, leftTwist, rightTwist);
}

void JoystickFunctionBase::SetValue(Orientation orientation, int value)
{
    if (ChainActive())
        return;
    ApplyValue(orientation, value);
}

void JoystickFunctionBase::UpdateState(bool chainActive)
{
    const std::size_t owned = OrientationsOwned();
    // Hooks each owned chain input so its changes apply to that orientation alone, then applies
    // all current chain readings, with 0 for unowned orientations.
    if (chainActive) {
        for (std::size_t o = 0; o < owned; ++o) {
            const auto orientation = static_cast<Orientation>(o);
            chainInputs[o]->changed = [this, orientation](CoreData::Datum<int>&, const int& value) {
                ApplyValue(orientation, value);
            };
        }
        auto chained = [&](Orientation orientation) {
            return Has(orientation) ? chainInputs[Index(orientation)]->Read() : 0;
        };
        ApplyValues(chained(Orientation::Forward), chained(Orientation::Backward), chained(Orientation::Left),
                    chained(Orientation::Right), chained(Orientation::LeftTwist), chained(Orientation::RightTwist));
    } else {
        // Unhooking stops chain changes from reaching the outputs; the zeros hold until the
        // joystick next calls SetValues.
        for (std::size_t o = 0; o < owned; ++o)
            chainInputs[o]->changed = nullptr;
        ApplyValues(0, 0, 0, 0, 0, 0);
    }
}

bool JoystickFunctionBase::UpdateOrientation(Orientation orientation)
{
    if (!Has(orientation))
        return false;
    const std::size_t o = Index(orientation);
    const auto& output = outputItems[o];
    const int old = output->Read();
    // Priority, first match wins: override gives 100 unless E-stopped, then limit gives 0, recall
    // 100, float 100, else the last value. E.g. a last value of 40 with override and limit both on
    // gives 100, or 0 during an E-stop.
    int value = lastValues[o];
    if (overrideInputs[o]->Read() && !eStopItem->Read())
        value = 100;
    else if (limitInputs[o]->Read())
        value = 0;
    else if (RecallHolds(o))
        value = 100;
    else if (FloatHolds(o))
        value = 100;
    output->Write(value);
    // Reports whether the output now reads differently from before the write.
    return output->Read() != old;
}

void JoystickFunctionBase::UpdateMoving()
{
    bool changed = false;
    for (std::size_t o = 0; o < OrientationsOwned(); ++o)
        changed = UpdateOrientation(static_cast<Orientation>(o)) || changed;
    const bool floats = AnyFloatActive();
    const bool moving = AnyOutputActive();
    // A limit or override input rewrites its output alone; the moving item catches up
    // here even when that output is the same again, so that it never stays on over
    // outputs that all rest.
    changed = changed || floats != floatActive || moving != movingItem->Read();
    // When outputs, float activity and moving are all as before, nothing is written and
    // StateChanged is not called.
    if (!changed)
        return;
    movingItem->Write(moving);
    floatActive = floats;
    if (StateChanged)
        StateChanged();
}

bool JoystickFunctionBase::AnyOutputActive() const
{
    for (std::size_t o = 0; o < OrientationsOwned(); ++o)
        if (outputItems[o]->Read() > 0)
            return true;
    return false;
}

void JoystickFunctionBase::ApplyValues(int forward, int backward, int left, int right, int leftTwist, int rightTwist)
{
    lastValues[0] = forward;
    lastValues[1] = backward;
    lastValues[2] = left;
    lastValues[3] = right;
    const std::pair<Orientation, Orientation> pairs[] = {{Orientation::Forward, Orientation::Backward},
                                                         {Orientation::Backward, Orientation::Forward},
                                                         {Orientation::Left, Orientation::Right},
                                                         {Orientation::Right, Orientation::Left}};
    // Every auto-recall gets its movement before any float does. Each direction is passed with its
    // opposite, e.g. forward 30, backward 0 gives Forward (30, 0) and Backward (0, 30).
    for (const auto& [own, opposite] : pairs)
        PassToAutoRecall(own, lastValues[Index(own)], lastValues[Index(opposite)]);
    for (const auto& [own, opposite] : pairs)
        PassToFloat(own, lastValues[Index(own)], lastValues[Index(opposite)]);
    // Twist values are stored and passed only with twist enabled; otherwise lastValues[4] and [5]
    // keep what they held.
    if (twistEnabled) {
        lastValues[4] = leftTwist;
        lastValues[5] = rightTwist;
        PassToAutoRecall(Orientation::LeftTwist, leftTwist, rightTwist);
        PassToAutoRecall(Orientation::RightTwist, rightTwist, leftTwist);
        PassToFloat(Orientation::LeftTwist, leftTwist, rightTwist);
        PassToFloat(Orientation::RightTwist, rightTwist, leftTwist);
    }
    UpdateMoving();
}

void JoystickFunctionBase::ApplyValue(Orientation orientation, int value)
{
    const std::size_t o = Index(orientation);
    if (o == OrientationCount)
        return;
    // Both the direction and its opposite are refreshed, using the stored opposite value: e.g.
    // Left 20 with Right last 0 passes (20, 0) to Left and (0, 20) to Right.
    const Orientation opposite = OppositeDirection(orientation);
    lastValues[o] = value;
    const int oppositeValue = lastValues[Index(opposite)];
    PassToAutoRecall(orientation, value, oppositeValue);
    PassToAutoRecall(opposite, oppositeValue, value);
    PassToFloat(orientation, value, oppositeValue);
    PassToFloat(opposite, oppositeValue, value);
    UpdateMoving();
}

// Floats and auto-recalls

void JoystickFunctionBase::AddFloat(Orientation orientation, std::shared_ptr<Float> floatMode)
{
    const std::size_t o = Index(orientation);
    // Null floats and orientations outside the enum are ignored.
    if (!floatMode || o == OrientationCount)
        return;
    // A replaced float loses its hook, so it stops recomputing this function; the function keeps
    // only the new one.
    if (attachedFloats[o])
        attachedFloats[o]->ownerHook = nullptr;
    floatMode->ownerHook = [this] { UpdateMoving(); };
    attachedFloats[o] = std::move(floatMode);
}

void JoystickFunctionBase::AddAutoRecall(Orientation orientation, std::shared_ptr<AutoRecall> recall)
{
    const std::size_t o = Index(orientation);
    if (!recall || o == OrientationCount)
        return;
    if (attachedAutoRecalls[o])
        attachedAutoRecalls[o]->ownerHook = nullptr;
    // Recall changes go through OnAutoRecallChanged, so a starting recall can reset the opposite
    // float first.
    recall->ownerHook = [this, orientation] { OnAutoRecallChanged(orientation); };
    attachedAutoRecalls[o] = std::move(recall);
}

Float* JoystickFunctionBase::FloatOf(Orientation orientation) const
{
    const std::size_t o = Index(orientation);
    // Non-owning: null when the orientation is outside the enum or nothing is attached.
    return o == OrientationCount ? nullptr : attachedFloats[o].get();
}

AutoRecall* JoystickFunctionBase::AutoRecallOf(Orientation orientation) const
{
    const std::size_t o = Index(orientation);
    return o == OrientationCount ? nullptr : attachedAutoRecalls[o].get();
}

void JoystickFunctionBase::AddFloatEnable(Orientation orientation, const std::string& name, bool local)
{
    // Forwards only to an attached float, so AddFloat must come before its enable and cancel
    // inputs; otherwise the input is dropped with a debug log.
    if (Float* floatMode = FloatOf(orientation))
        floatMode->AddEnable(name, local);
    else
        kit::Log::Debug("JoystickFunctionBase::AddFloatEnable - Float Not Found!");
}

void JoystickFunctionBase::AddFloatCancel(Orientation orientation, const std::string& name, bool local)
{
    if (Float* floatMode = FloatOf(orientation))
        floatMode->AddCancel(name, local);
    else
        kit::Log::Debug("JoystickFunctionBase::AddFloatCancel - Float Not Found!");
}

void JoystickFunctionBase::AddAutoRecallEnable(Orientation orientation, const std::string& name, bool local)
{
    // The same order rule applies: AddAutoRecall must come first, or the input is lost.
    if (AutoRecall* recall = AutoRecallOf(orientation))
        recall->AddEnable(name, local);
    else
        kit::Log::Debug("JoystickFunctionBase::AddAutoRecallEnable - AutoRecall Not Found!");
}

void JoystickFunctionBase::AddAutoRecallActivation(Orientation orientation, const std::string& name, bool local)
{
    if (AutoRecall* recall = AutoRecallOf(orientation))
        recall->AddActivation(name, local);
    else
        kit::Log::Debug("JoystickFunctionBase::AddAutoRecallActivation - AutoRecall Not Found!");
}

void JoystickFunctionBase::OnAutoRecallChanged(Orientation orientation)
{
    // A recall that starts in one direction cancels the float of the other.
    const AutoRecall* recall = AutoRecallOf(orientation);
    if (recall && recall->IsRecalling())
        if (Float* opposite = FloatOf(OppositeDirection(orientation)))
            opposite->Reset();
    // Runs even when no float was reset, so the recall's own change reaches the outputs.
    UpdateMoving();
}

bool JoystickFunctionBase::RecallHolds(std::size_t o) const
{
    return attachedAutoRecalls[o] && attachedAutoRecalls[o]->IsRecalling();
}

bool JoystickFunctionBase::FloatHolds(std::size_t o) const
{
    return attachedFloats[o] && attachedFloats[o]->HoldsOutput();
}

bool JoystickFunctionBase::AnyFloatActive() const
{
    // All slots are checked, not only the owned ones; the result feeds floatActive and so bit 7 of
    // ActivityLevel.
    for (const auto& floatMode : attachedFloats)
        if (floatMode && floatMode->IsActive())
            return true;
    return false;
}

void JoystickFunctionBase::PassToAutoRecall(Orientation orientation, int own, int opposite)
{
    // No-op when nothing is attached for that orientation.
    if (AutoRecall* recall = AutoRecallOf(orientation))
        recall->SetMovement(own, opposite);
}

void JoystickFunctionBase::PassToFloat(Orientation orientation, int own, int opposite)
{
    if (Float* floatMode = FloatOf(orientation))
        floatMode->SetMovement(own, opposite);
}
