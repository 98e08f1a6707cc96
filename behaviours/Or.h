#pragma once

#include "behaviours/MultiInputGate.h"

#include <cstdint>

// "XML_OR<n>": true while any input is true.
class Or : public MultiInputGate {
public:
    explicit Or(std::uint8_t number);

    void Accept(BehaviorVisitor& visitor) override;
};
