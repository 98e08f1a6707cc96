#pragma once

#include "behaviours/LogicGate.h"
#include "CoreData/Datum.h"

#include <cstdint>
#include <memory>
#include <string>

// "XML_NOT<n>": the negation of its one input; false until the input is bound. It
// publishes no stuck flag.
class Not : public LogicGate {
public:
    explicit Not(std::uint8_t number);

    // Binds the single input, replacing the earlier one, and writes its negation. A
    // missing data-store item throws CoreData::Factory::InvalidName and keeps the
    // earlier input.
    void SetInput(const std::string& name, bool local);

    void OnInputChanged(bool value);

    void Accept(BehaviorVisitor& visitor) override;

private:
    std::shared_ptr<CoreData::Datum<bool>> m_Input;
};
