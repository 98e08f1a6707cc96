#pragma once

#include "behaviours/KeyedForwarder.h"

#include <string>

// Spreader disable and lock: the configured input copied to the data-store item of its kind.
class SpreaderDigital : public KeyedForwarder<bool> {
public:
    SpreaderDigital(const std::string& key, const std::string& itemName);

    // The built-in kinds in key order.
    static const Table& Kinds();

    void Accept(BehaviorVisitor& visitor) override;
};
