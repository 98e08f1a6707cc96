#pragma once

#include "behaviours/joysticks/JoystickFunctionInterface.h"

#include <cstdint>
#include <memory>
#include <string>

// What combos and panics share: a name, an enable input, an interlock flag and a
// type. They forward stick values to joystick functions and take no modifiers of
// their own: every attaching operation but AddEnable only logs a notice.
class JoystickFunctionProxy : public JoystickFunctionInterface {
public:
    void AddAutoRecall(Orientation orientation, std::shared_ptr<AutoRecall> recall) override;
    void AddAutoRecallActivation(Orientation orientation, const std::string& name, bool local) override;
    void AddAutoRecallEnable(Orientation orientation, const std::string& name, bool local) override;
    void AddChainEnable(const std::string& name, bool local) override;
    void AddEnable(const std::string& name, bool local) override;
    void AddFunctionLimit(Orientation orientation, const std::string& name, bool local) override;
    void AddFloat(Orientation orientation, std::shared_ptr<Float> floatMode) override;
    void AddFloatCancel(Orientation orientation, const std::string& name, bool local) override;
    void AddFloatEnable(Orientation orientation, const std::string& name, bool local) override;
    void AddJoystickChain(Orientation orientation, const std::string& name, bool local) override;
    void AddOverride(Orientation orientation, const std::string& name, bool local) override;
    bool InterlockEnabled() override { return interlockEnabled; }
    std::string GetName() override { return functionName; }
    // Logs that it is unsupported and returns 0; a combo has a number.
    std::uint8_t GetNumber() override;
    int Type() override { return functionType; }
    bool IsEnabled() override { return enableItem->Read(); }
    void SetInterlockEnabled(bool enabled) override { interlockEnabled = enabled; }
    void SetName(const std::string& name) override { functionName = name; }
    void SetType(int type) override { functionType = type; }
    // Logs that it is unsupported.
    void UpdateState(bool chainActive) override;

private:
    bool interlockEnabled = true;
    int functionType = 0;
    std::string functionName;
};
