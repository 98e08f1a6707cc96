#pragma once

#include "behaviours/MultiInputGate.h"

#include <cstdint>

// "XML_AND<n>": true while every input is true (and once an input exists).
class And : public MultiInputGate {
public:
    explicit And(std::uint8_t number);

    void Accept(BehaviorVisitor& visitor) override;
};
