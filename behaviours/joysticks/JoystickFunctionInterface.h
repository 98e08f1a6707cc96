#pragma once

#include "behaviours/OppositeDirection.h"
#include "behaviours/Orientation.h"
#include "behaviours/SystemBehavior.h"
#include "CoreData/Datum.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class AutoRecall;
class Float;

// One layer of an operator joystick as the joystick sees it: a joystick function, a
// combo or a panic. The joystick feeds the live one with the stick's values per
// orientation and watches its enable input; the configuration attaches the inputs.
// Every (name, local) pair names a data item: the in-process item when local, else
// the data-store item, which must exist.
class JoystickFunctionInterface : public SystemBehavior {
public:
    JoystickFunctionInterface();

    // Set by the owning joystick; called with the new value whenever the enable item
    // changes.
    std::function<void(bool)> EnableChanged;

    // Functions, combos and panics are not visited.
    void Accept(BehaviorVisitor&) override {}

    virtual void AddAutoRecall(Orientation orientation, std::shared_ptr<AutoRecall> recall) = 0;
    virtual void AddAutoRecallActivation(Orientation orientation, const std::string& name, bool local) = 0;
    virtual void AddAutoRecallEnable(Orientation orientation, const std::string& name, bool local) = 0;
    virtual void AddChainEnable(const std::string& name, bool local) = 0;
    virtual void AddEnable(const std::string& name, bool local) = 0;
    virtual void AddFunctionLimit(Orientation orientation, const std::string& name, bool local) = 0;
    virtual void AddFloat(Orientation orientation, std::shared_ptr<Float> floatMode) = 0;
    virtual void AddFloatCancel(Orientation orientation, const std::string& name, bool local) = 0;
    virtual void AddFloatEnable(Orientation orientation, const std::string& name, bool local) = 0;
    virtual void AddJoystickChain(Orientation orientation, const std::string& name, bool local) = 0;
    virtual void AddOverride(Orientation orientation, const std::string& name, bool local) = 0;
    virtual bool InterlockEnabled() = 0;
    virtual std::string GetName() = 0;
    virtual std::uint8_t GetNumber() = 0;
    virtual int Type() = 0;
    virtual bool IsEnabled() = 0;
    virtual void SetInterlockEnabled(bool enabled) = 0;
    virtual void SetName(const std::string& name) = 0;
    virtual void SetType(int type) = 0;
    virtual void SetValues(int forward, int backward, int left, int right, int leftTwist, int rightTwist) = 0;
    virtual void SetValue(Orientation orientation, int value) = 0;
    virtual void UpdateMoving() = 0;
    virtual void UpdateState(bool chainActive) = 0;

    // Calls EnableChanged with the value when it is set.
    void OnEnableChanged(bool value);

protected:
    // The bool item named by (name, local) becomes the enable item, followed by
    // OnEnableChanged; the former one goes. Nothing is called at once.
    void BindEnable(const std::string& name, bool local);

    // Starts as an unnamed holder reading false.
    std::shared_ptr<CoreData::Datum<bool>> enableItem;
};
