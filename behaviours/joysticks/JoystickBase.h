#pragma once

#include "behaviours/SystemBehavior.h"
#include "behaviours/joysticks/Axis.h"
#include "CoreData/WriteCachedDatum.h"

#include <cstdint>
#include <memory>
#include <string>

class JoystickFunctionInterface;

// What the joystick models share: the identity by which the configuration finds a
// joystick (part name, module number, joystick number), the four direction values of
// the stick in percent and the axes that write them, and the operations through which
// functions, combos and panics are got and configured.
class JoystickBase : public SystemBehavior {
public:
    JoystickBase(const std::string& partName, std::uint8_t moduleNumber, std::uint8_t joystickNumber);

    // True when all three are the joystick's own; the name compare is exact.
    bool Matches(const std::string& partName, std::uint8_t moduleNumber, std::uint8_t joystickNumber) const;

    // The models call VisitJoystick with themselves.
    void Accept(BehaviorVisitor& visitor) override = 0;
    // The joystick's interlock input (an in-process item when local).
    virtual void AddInterlock(const std::string& name, bool local) = 0;
    // Each of these three returns the object of that number, made on first use.
    virtual std::shared_ptr<JoystickFunctionInterface> GetCombo(std::uint8_t number) = 0;
    virtual std::shared_ptr<JoystickFunctionInterface> GetFunction(std::uint8_t number) = 0;
    virtual std::shared_ptr<JoystickFunctionInterface> GetPanic(std::uint8_t number) = 0;
    // Called once, after the configuration has attached every input.
    virtual void Initialize() = 0;

protected:
    const std::uint8_t moduleNumber;
    const std::uint8_t joystickNumber;
    const std::string partName;

    // Write-cached: an axis recomputation that yields the same magnitude writes nothing.
    const std::shared_ptr<CoreData::WriteCachedDatum<int>> forwardValue;
    const std::shared_ptr<CoreData::WriteCachedDatum<int>> backwardValue;
    const std::shared_ptr<CoreData::WriteCachedDatum<int>> leftValue;
    const std::shared_ptr<CoreData::WriteCachedDatum<int>> rightValue;

    // Set by the models: the first axis writes left (below centre) and right (above),
    // the second backward (below) and forward (above).
    std::shared_ptr<Axis> firstAxis;
    std::shared_ptr<Axis> secondAxis;
};
