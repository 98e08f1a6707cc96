#pragma once

#include "behaviours/InputBinding.h"
#include "behaviours/LogicGate.h"

#include <cstdint>
#include <string>

// "XML_SPLITTER<n>": a copy of its one input, with the input's stuck companion copied
// to the splitter's own stuck flag.
class Splitter : public LogicGate {
public:
    explicit Splitter(std::uint8_t number);

    // Binds the single input and its stuck companion, replacing the earlier ones, and
    // writes the stuck flag, then the value. A missing data-store item throws
    // CoreData::Factory::InvalidName and keeps the earlier input.
    void SetInput(const std::string& name, bool local);

    void Accept(BehaviorVisitor& visitor) override;

private:
    ForwardedInput<bool> m_Value;
    ForwardedInput<bool> m_Stuck;
};
