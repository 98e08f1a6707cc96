#pragma once

#include <boost/signals2/signal.hpp>

#include <memory>

namespace CoreData {

// A boolean question about the machine's data items. Evaluate works the answer
// out on demand; Changed tells listeners each time it has been worked out again
// because an input reported, carrying the value just computed (most conditions
// emit on every re-evaluation, not only on a change). Nothing is emitted while a
// condition is being built, so Evaluate is the way to learn the starting value.
//
//   CoreData::ConditionPtr both = MakeDatumConditionByName("GranularOn") && !MakeDatumConditionByName("BodyUp");
//   bool now = both->Evaluate();
//   boost::signals2::scoped_connection link = both->Changed.connect([](bool value) { ... });
class ICondition {
public:
    using ChangedSignal = boost::signals2::signal<void(bool)>;

    ICondition() = default;
    ICondition(const ICondition&) = delete;
    ICondition& operator=(const ICondition&) = delete;

    virtual bool Evaluate() = 0;
    virtual ~ICondition();

    // Evaluates and emits Changed with the result; compares with nothing.
    void Reevaluate();

    ChangedSignal Changed;
};

// How every user holds a condition; a condition lives while a handle to it does.
using ConditionPtr = std::shared_ptr<ICondition>;

} // namespace CoreData
