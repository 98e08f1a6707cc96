/*
 * Implements a selector condition whose value is that of one of eleven children, picked by an int
 * parent item, along with the builders that wire those children for cross augers and spinners.
 * Build checks the number, creates the condition over the parent item, lets a filler set children
 * by ParentFunction index, then binds once through OnParentChanged. That method reconnects to the
 * newly picked child and funnels into OnChildChanged, which emits only on a change of value.
 * Spinner children nest cross-auger conditions, so a spinner can follow a cross auger's parent.
 */
#include "CoreData/Conditions/ParentCondition.h"

#include "CoreData/Conditions/ConditionBuilders.h"
#include "CoreData/Conditions/FalseCondition.h"
#include "CoreData/Conditions/OrCondition.h"
#include "CoreData/Conditions/TrueCondition.h"
#include "CoreData/Conditions/ValueConditionBuilders.h"
#include "CoreData/Enumerations.h"
#include "CoreData/Factory.h"
#include "kit/Log.h"

#include <array>
#include <functional>
#include <string>

namespace CoreData {

ParentCondition::ParentCondition(const std::shared_ptr<Datum<int>>& selector) : selector(selector)
{
    // Indices that fill leaves alone stay false. For example, Disabled, or index 4 for a cross
    // auger, evaluates false rather than dereferencing a null pointer.
    for (auto& child : children)
        child = MakeFalseCondition();
    // The handler holds a plain this pointer, which is why the condition must own the only copy of
    // the handle.
    selector->changed = [this](Datum<int>&, const int&) { OnParentChanged(); };
}

int ParentCondition::PickedIndex()
{
    const int value = selector->Read();
    // Example: a selector of 11 or -1 falls back to the Disabled index, which no builder fills, so
    // the value is false.
    return value >= 0 && value < ChildCount ? value : ParentFunction_Disabled;
}

bool ParentCondition::Evaluate()
{
    return children[PickedIndex()]->Evaluate();
}

void ParentCondition::OnParentChanged()
{
    // Assigning drops the connection to the child picked before.
    childConnection = children[PickedIndex()]->Changed.connect([this](bool) { OnChildChanged(); });
    // Reports at once, because the newly picked child may hold a value different from the old one
    // and will not emit just for being picked.
    OnChildChanged();
}

void ParentCondition::OnChildChanged()
{
    const bool value = Evaluate();
    // lastValue starts false, so the first binding emits only when the picked child is true.
    if (value == lastValue)
        return;
    lastValue = value;
    Changed(value);
}

namespace {

ConditionPtr Item(const std::string& name)
{
    return MakeDatumConditionByName(name);
}

ConditionPtr NotItem(const std::string& name)
{
    return MakeNotCondition(Item(name));
}

std::shared_ptr<Datum<int>> IntItem(const std::string& name)
{
    return Factory::latest()->Get<int>(name);
}

ConditionPtr IntItemEquals(const std::string& name, int value)
{
    return DatumEqualToValue<int>(IntItem(name), value);
}

std::string ParentItemName(const char* kind, int number)
{
    return "XMLConfig_" + std::string(kind) + std::to_string(number) + "Parent";
}

const char* const CrossKind = "CrossAuger";
const char* const SpinnerKind = "Spinner";

// True while "AugerReverse" and "AugerClearJamRequest" agree.
ConditionPtr Forward()
{
    return MakeOrCondition(MakeAndCondition(Item("AugerReverse"), Item("AugerClearJamRequest")),
                           MakeAndCondition(NotItem("AugerReverse"), NotItem("AugerClearJamRequest")));
}

// True while they differ.
ConditionPtr Reverse()
{
    return MakeOrCondition(MakeAndCondition(Item("AugerReverse"), NotItem("AugerClearJamRequest")),
                           MakeAndCondition(Item("AugerClearJamRequest"), NotItem("AugerReverse")));
}

// When both members of a pair (1 with 2, 3 with 4) follow the same parent
// function, only one of them may run: the second while the item is true, the
// first while it is false. With other parents this term is true.
ConditionPtr PairSide(int number, const ConditionPtr& sameParent, const char* itemName)
{
    const bool firstOfPair = number % 2 == 1;
    // Example: number 3 is first of the pair 3 and 4, so it is blocked while the item is true;
    // number 4 is blocked while the item is false.
    ConditionPtr turnOfOther = firstOfPair ? Item(itemName) : NotItem(itemName);
    return MakeNotCondition(MakeAndCondition(sameParent, turnOfOther));
}

ConditionPtr SameParents(const char* kind, int number)
{
    // Example: numbers 3 and 4 both compare items 3 and 4, so both members of a pair apply the
    // same test.
    const int first = number % 2 == 1 ? number : number - 1;
    return DatumEqualToDatum<int>(IntItem(ParentItemName(kind, first)), IntItem(ParentItemName(kind, first + 1)));
}

using Children = std::array<ConditionPtr, ParentCondition::ChildCount>;

// Children 1 to 3 of the calibration builders: the picked one runs with the
// calibration auger direction, 0 forward and 1 reverse, or with either.
void SetCalibrationAugerChildren(Children& children, const ConditionPtr& picked)
{
    children[ParentFunction_AugerForward] = MakeAndCondition(picked, IntItemEquals("Config_CalibUnloadAuger", 0));
    // A Config_CalibUnloadAuger value other than 0 or 1 leaves both directional children false,
    // while the plain Auger child still follows the pick.
    children[ParentFunction_AugerReverse] = MakeAndCondition(picked, IntItemEquals("Config_CalibUnloadAuger", 1));
    children[ParentFunction_Auger] = picked;
}

// Children 4 to 9 of the spinner builders: the base term and the condition of
// one cross auger, or of either of a pair. Each call of base and cross builds
// anew.
void SetCrossChildren(Children& children, const std::function<ConditionPtr()>& base, ConditionPtr (*cross)(int))
{
    // Each call of either builds two new cross conditions, since every cross(n) fetches its own
    // parent-item handles.
    auto either = [cross](int first) { return std::make_shared<OrCondition>(cross(first), cross(first + 1)); };
    children[ParentFunction_Cross1Left] = MakeAndCondition(base(), cross(1));
    children[ParentFunction_Cross2Right] = MakeAndCondition(base(), cross(2));
    children[ParentFunction_Cross1Or2] = MakeAndCondition(base(), either(1));
    children[ParentFunction_Cross3Left] = MakeAndCondition(base(), cross(3));
    children[ParentFunction_Cross4Right] = MakeAndCondition(base(), cross(4));
    children[ParentFunction_Cross3Or4] = MakeAndCondition(base(), either(3));
}

} // namespace

ConditionPtr ParentCondition::Build(int number, const char* invalidText, const char* selectorKind,
                                    const std::function<void(Children&)>& fill)
{
    // Only numbers 1 to 4 have parent items; any other number logs and returns empty before any
    // item is fetched.
    if (number < 1 || number > 4) {
        kit::Log::Notice("%s%d", invalidText, number);
        return nullptr;
    }
    auto condition = std::make_shared<ParentCondition>(IntItem(ParentItemName(selectorKind, number)));
    // Children must be filled before binding. OnParentChanged connects to whichever child sits at
    // the picked index at that moment, and a child replaced later would go unheard.
    fill(condition->children);
    condition->OnParentChanged();
    return condition;
}

ConditionPtr ParentCondition::Cross(int crossNumber)
{
    return Build(crossNumber, "CoreData::ParentCondition::Cross - Invalid Cross Number: ", CrossKind,
                 [crossNumber](Children& children) {
                     // When crosses 1 and 2 share a parent function, they run one at a time, with
                     // CrossAugerRight choosing which.
                     const ConditionPtr side =
                         PairSide(crossNumber, SameParents(CrossKind, crossNumber), "CrossAugerRight");
                     children[ParentFunction_AugerForward] = MakeAndCondition(Forward(), side);
                     children[ParentFunction_AugerReverse] = MakeAndCondition(Reverse(), side);
                     children[ParentFunction_Auger] = side;
                 });
}

ConditionPtr ParentCondition::CalibUnloadCross(int crossNumber)
{
    return Build(crossNumber, "CoreData::ParentCondition::CalibUnloadCross - Invalid Cross Number: ", CrossKind,
                 [crossNumber](Children& children) {
                     SetCalibrationAugerChildren(children, IntItemEquals("Config_CalibUnloadCross", crossNumber));
                 });
}

ConditionPtr ParentCondition::Spinner(int spinnerNumber)
{
    return Build(spinnerNumber, "CoreData::ParentCondition::Spinner - Invalid Spinner Number: ", SpinnerKind,
                 [spinnerNumber](Children& children) {
                     const ConditionPtr granular =
                         MakeAndCondition(Item("XMLConfig_GranularEnabled"), Item("GranularOn"));
                     // Spinners are blocked in pairs only when spinner reversing is enabled and
                     // both spinners share a parent. Every child built on base also needs granular
                     // to be both enabled and on.
                     const ConditionPtr reversing = MakeAndCondition(Item("Config_SpinnerReverseEnabled"),
                                                                     SameParents(SpinnerKind, spinnerNumber));
                     const ConditionPtr side = PairSide(spinnerNumber, reversing, "SpinnerReverse");
                     // Each base() builds a new And over the same granular and side objects.
                     // Capturing by reference holds because fill, including SetCrossChildren, runs
                     // inside Build while these locals live.
                     auto base = [&] { return MakeAndCondition(granular, side); };

                     children[ParentFunction_AugerForward] = MakeAndCondition(base(), Forward());
                     children[ParentFunction_AugerReverse] = MakeAndCondition(base(), Reverse());
                     children[ParentFunction_Auger] = base();
                     SetCrossChildren(children, base, &ParentCondition::Cross);
                     // The Direct function runs on the granular base, or on direct spreading when
                     // that is enabled and on.
                     children[ParentFunction_AugerDirect] =
                         MakeOrCondition(base(), MakeAndCondition(Item("XMLConfig_DirectEnabled"), Item("DirectOn")));
                 });
}

ConditionPtr ParentCondition::CalibUnloadSpinner(int spinnerNumber)
{
    return Build(spinnerNumber, "CoreData::ParentCondition::CalibUnloadSpinner - Invalid Spinner Number: ",
                 SpinnerKind, [spinnerNumber](Children& children) {
                     const ConditionPtr picked = IntItemEquals("Config_CalibUnloadSpinner", spinnerNumber);
                     SetCalibrationAugerChildren(children, picked);
                     // Each cross child ANDs the spinner's own calibration pick with a calibration
                     // condition for the linked cross, or for either of the pair.
                     SetCrossChildren(children, [&] { return picked; }, &ParentCondition::CalibUnloadCross);
                     // With a Direct parent, the calibration spinner condition is true whatever
                     // was picked.
                     children[ParentFunction_AugerDirect] = MakeTrueCondition();
                 });
}

} // namespace CoreData
