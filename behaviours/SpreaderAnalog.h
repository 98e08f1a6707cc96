#pragma once

#include "behaviours/KeyedForwarder.h"

#include <string>

// The spinner actuator position: the configured analog input copied to the data-store item of its kind.
class SpreaderAnalog : public KeyedForwarder<double> {
public:
    SpreaderAnalog(const std::string& key, const std::string& itemName);

    // The built-in kinds in key order.
    static const Table& Kinds();

    void Accept(BehaviorVisitor& visitor) override;
};
