#pragma once

#include "behaviours/KeyedForwarder.h"
#include "CoreData/Timestamped.h"

#include <string>

// A material-flow feedback counter: the configured count record (count and time stamp) copied
// to the in-process counts item of its kind.
class SpreaderFeedback : public KeyedForwarder<CoreData::Timestamped<int>> {
public:
    SpreaderFeedback(const std::string& key, const std::string& itemName);

    // The built-in kinds in key order.
    static const Table& Kinds();

    void Accept(BehaviorVisitor& visitor) override;
};
