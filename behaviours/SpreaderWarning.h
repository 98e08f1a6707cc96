#pragma once

#include "behaviours/KeyedForwarder.h"

#include <string>

// A spreader warning sensor: the configured input copied to the in-process sensor item of its kind.
class SpreaderWarning : public KeyedForwarder<bool> {
public:
    SpreaderWarning(const std::string& key, const std::string& itemName);

    // The built-in kinds in key order.
    static const Table& Kinds();

    void Accept(BehaviorVisitor& visitor) override;
};
