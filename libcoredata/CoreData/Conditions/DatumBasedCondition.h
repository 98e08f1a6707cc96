#pragma once

#include "CoreData/Conditions/ICondition.h"
#include "CoreData/Datum.h"

#include <memory>

namespace CoreData {

// The value of a bool data item. The condition takes over the handle's change
// handler (a handle has only one), re-evaluating on every report of the handle,
// and empties that handler when it is destroyed. Give it a handle of its own.
class DatumBasedCondition : public ICondition {
public:
    explicit DatumBasedCondition(const std::shared_ptr<Datum<bool>>& datum);
    ~DatumBasedCondition() override;

    bool Evaluate() override;

private:
    std::shared_ptr<Datum<bool>> datum;
};

} // namespace CoreData
