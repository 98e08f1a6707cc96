#pragma once

#include "CoreData/Conditions/ICondition.h"
#include "CoreData/Datum.h"

#include <array>
#include <functional>
#include <memory>

namespace CoreData {

// A selector condition: an int data item holding a ParentFunction value picks one
// of eleven children, and the condition's value is the picked child's. It follows
// a new selection and the picked child's emissions, and emits only when its value
// differs from the one it reported last.
//
// The static builders make the conditions of the cross augers and the spinners:
// each returns a condition that is bound and ready, or an empty handle (with a
// notice in the log) for a number other than 1 to 4.
class ParentCondition : public ICondition {
public:
    static constexpr int ChildCount = 11;

    // Takes over the selector handle's change handler; the condition must hold the
    // only copy of the handle. All children start false; nothing is bound yet.
    explicit ParentCondition(const std::shared_ptr<Datum<int>>& selector);

    // The picked child's value. A selector outside the ParentFunction values
    // counts as "Disabled" (false).
    bool Evaluate() override;

    // Listens to the child the selector picks now (only to that one), then reports.
    void OnParentChanged();
    // Emits the value when it differs from the one reported last.
    void OnChildChanged();

    static ConditionPtr Cross(int crossNumber);
    static ConditionPtr CalibUnloadCross(int crossNumber);
    static ConditionPtr Spinner(int spinnerNumber);
    static ConditionPtr CalibUnloadSpinner(int spinnerNumber);

protected:
    // Index of the child that the selector picks now.
    int PickedIndex();

    bool lastValue = false;
    std::shared_ptr<Datum<int>> selector;
    // Indexed by ParentFunction value; filled before the first binding only.
    std::array<ConditionPtr, ChildCount> children;
    boost::signals2::scoped_connection childConnection;

private:
    using Children = std::array<ConditionPtr, ChildCount>;

    // The condition over the selector item of the kind and number, its children
    // set by fill, bound once; or empty after the notice "<invalidText><number>"
    // when the number is not 1 to 4.
    static ConditionPtr Build(int number, const char* invalidText, const char* selectorKind,
                              const std::function<void(Children&)>& fill);
};

} // namespace CoreData
