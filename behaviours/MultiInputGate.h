#pragma once

#include "behaviours/LogicGate.h"
#include "CoreData/Datum.h"

#include <list>
#include <memory>
#include <string>

// A block over a list of inputs whose result is the dominant value as soon as one input
// holds it, else its opposite (false for AND, true for OR), with a stuck flag that is
// true while any input's stuck companion is. Nothing is computed before the first input.
class MultiInputGate : public LogicGate {
public:
    // Adds one input and its stuck companion, then evaluates both results. A missing
    // data-store item throws CoreData::Factory::InvalidName and adds nothing.
    void AddInput(const std::string& name, bool local);

    // Each reads all inputs afresh and writes the result.
    void Evaluate();
    void EvaluateStuck();

protected:
    MultiInputGate(const std::string& kind, std::uint8_t number, bool dominant);

private:
    const bool m_Dominant;
    const std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_StuckOutput;
    std::list<std::shared_ptr<CoreData::Datum<bool>>> m_Inputs;
    std::list<std::shared_ptr<CoreData::Datum<bool>>> m_StuckInputs;
};
