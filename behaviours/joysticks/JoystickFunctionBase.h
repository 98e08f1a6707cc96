#pragma once

#include "behaviours/joysticks/JoystickFunctionInterface.h"
#include "CoreData/Datum.h"
#include "CoreData/WriteCachedDatum.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A joystick function: the joystick's main function (number 0) or alternate function
// n. It turns the stick's values per orientation into one in-process int output per
// orientation, "<joystick>_MAIN_FW" or "<joystick>_ALT<n>_FW" and so on, and the bool
// "<name>_Moving" while any output is above 0. Per orientation, the first that holds
// sets the output: an override input (ignored while "EStopSystemsHalted" is true)
// drives 100, a function limit 0, a recalling auto-recall 100, a float holding its
// output 100, else the stick value. While the chain enable reads true the function
// follows its chain inputs and ignores the stick.
//
// Forward to Right always exist; LeftTwist and RightTwist only with twist.
class JoystickFunctionBase : public JoystickFunctionInterface {
public:
    // A main function starts enabled unless startDisabled; alternates start disabled.
    JoystickFunctionBase(const std::string& joystickName, std::uint8_t number, bool twist, bool startDisabled);
    ~JoystickFunctionBase() override;

    // Set by the owning joystick; called when an UpdateMoving changed an output or the
    // float state.
    std::function<void()> StateChanged;

    void AddAutoRecall(Orientation orientation, std::shared_ptr<AutoRecall> recall) override;
    void AddAutoRecallActivation(Orientation orientation, const std::string& name, bool local) override;
    void AddAutoRecallEnable(Orientation orientation, const std::string& name, bool local) override;
    void AddChainEnable(const std::string& name, bool local) override;
    void AddEnable(const std::string& name, bool local) override;
    // A limit or override for an orientation the function lacks is logged and ignored.
    void AddFunctionLimit(Orientation orientation, const std::string& name, bool local) override;
    void AddFloat(Orientation orientation, std::shared_ptr<Float> floatMode) override;
    void AddFloatCancel(Orientation orientation, const std::string& name, bool local) override;
    void AddFloatEnable(Orientation orientation, const std::string& name, bool local) override;
    void AddJoystickChain(Orientation orientation, const std::string& name, bool local) override;
    void AddOverride(Orientation orientation, const std::string& name, bool local) override;
    bool InterlockEnabled() override { return interlockEnabled; }
    std::string GetName() override { return functionName; }
    std::uint8_t GetNumber() override { return functionNumber; }
    int Type() override { return functionType; }
    bool IsEnabled() override { return enableItem->Read(); }
    void SetInterlockEnabled(bool enabled) override { interlockEnabled = enabled; }
    // Only the stored name: the items keep the names they were made with.
    void SetName(const std::string& name) override { functionName = name; }
    void SetType(int type) override { functionType = type; }
    // Both are ignored while the chain enable reads true.
    void SetValues(int forward, int backward, int left, int right, int leftTwist, int rightTwist) override;
    void SetValue(Orientation orientation, int value) override;
    void UpdateMoving() override;
    void UpdateState(bool chainActive) override;

    // Recomputes one output (written even when unchanged); true when it changed. An
    // orientation without an output changes nothing.
    bool UpdateOrientation(Orientation orientation);
    void OnAutoRecallChanged(Orientation orientation);

protected:
    static constexpr std::size_t OrientationCount = 6;
    template <typename T>
    using PerOrientation = std::array<T, OrientationCount>;

    // The index of an orientation, or OrientationCount for a value outside the six.
    static std::size_t Index(Orientation orientation);
    // Whether the function has an output for the orientation.
    bool Has(Orientation orientation) const;

    void ApplyValues(int forward, int backward, int left, int right, int leftTwist, int rightTwist);
    void ApplyValue(Orientation orientation, int value);
    bool AnyFloatActive() const;
    bool AnyOutputActive() const;
    bool ChainActive() const { return chainEnableItem->Read(); }

    bool floatActive = false;
    const bool twistEnabled;
    bool interlockEnabled = true;
    int functionType = 0;
    std::shared_ptr<CoreData::Datum<bool>> chainEnableItem;
    std::shared_ptr<CoreData::Datum<bool>> eStopItem;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> movingItem;
    // The last value applied per orientation, 0 before the first.
    PerOrientation<int> lastValues{};
    // Inputs and outputs exist for the function's orientations only.
    PerOrientation<std::shared_ptr<CoreData::Datum<bool>>> limitInputs;
    PerOrientation<std::shared_ptr<CoreData::Datum<bool>>> overrideInputs;
    PerOrientation<std::shared_ptr<CoreData::Datum<int>>> chainInputs;
    PerOrientation<std::shared_ptr<CoreData::Datum<int>>> outputItems;
    const std::uint8_t functionNumber;
    PerOrientation<std::shared_ptr<Float>> attachedFloats;
    PerOrientation<std::shared_ptr<AutoRecall>> attachedAutoRecalls;
    std::string functionName;

private:
    std::size_t OrientationsOwned() const { return twistEnabled ? OrientationCount : 4; }
    void BindModifier(PerOrientation<std::shared_ptr<CoreData::Datum<bool>>>& inputs, const char* operation,
                      Orientation orientation, const std::string& name, bool local);
    Float* FloatOf(Orientation orientation) const;
    AutoRecall* AutoRecallOf(Orientation orientation) const;
    bool RecallHolds(std::size_t o) const;
    bool FloatHolds(std::size_t o) const;
    void PassToAutoRecall(Orientation orientation, int own, int opposite);
    void PassToFloat(Orientation orientation, int own, int opposite);
};
