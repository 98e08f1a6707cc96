#pragma once

#include "CoreData/Conditions/ICondition.h"

#include <vector>

namespace coredata::test {

// Records every value a condition emits while the recorder lives.
class ConditionRecorder {
public:
    explicit ConditionRecorder(const CoreData::ConditionPtr& condition)
        : link(condition->Changed.connect([this](bool value) { values.push_back(value); }))
    {
    }

    std::vector<bool> values;

private:
    boost::signals2::scoped_connection link;
};

} // namespace coredata::test
