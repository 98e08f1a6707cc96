/*
 * Builds the handle that saves, restores and clears one function's control state. Every public
 * constructor delegates to the protected one. That constructor binds the on condition and the
 * control-state item, then takes the current state as the saved one. Save and Restore copy between
 * the item and savedControlState, while ClearSaved and TurnOff set the saved state to off.
 */
#include "Control/model/SimpleControllerInfo.h"

#include "CoreData/Conditions/ConditionBuilders.h"
#include "CoreData/WriteCachedDatum.h"

#include <utility>

CoreData::ConditionPtr SimpleControllerInfo::MakeOnCondition(const std::string& name)
{
    CoreData::ConditionPtr on = CoreData::MakeDatumConditionByName(name + "On");
    // The "On" item and the matching "Enabled" configuration item are combined with && into a
    // single condition.
    return on && CoreData::MakeDatumConditionByName("XMLConfig_" + name + "Enabled");
}

SimpleControllerInfo::SimpleControllerInfo(CoreData::ConditionPtr condition, const std::string& stateName)
    : onCondition(std::move(condition)),
      controlState(MakeEnumerationFromDatum<ControlState>(
          CoreData::WriteCachedDatum<int>::Get(stateName + "ControlState"))),
      savedControlState(controlState->Read())
{
}

SimpleControllerInfo::SimpleControllerInfo(const std::string& name) : SimpleControllerInfo(MakeOnCondition(name), name)
{
}

SimpleControllerInfo::SimpleControllerInfo(const std::string& name, const std::string& stateName)
    : SimpleControllerInfo(MakeOnCondition(name), stateName)
{
}

// The condition is copied here because the protected constructor takes it by value and moves it.
SimpleControllerInfo::SimpleControllerInfo(const std::string& stateName, const CoreData::ConditionPtr& condition)
    : SimpleControllerInfo(CoreData::ConditionPtr(condition), stateName)
{
}

void SimpleControllerInfo::Save()
{
    savedControlState = controlState->Read();
}

void SimpleControllerInfo::Restore()
{
    // The stored int is cast back to the enumeration before it is written.
    controlState->Write(static_cast<ControlState>(savedControlState));
}

void SimpleControllerInfo::SaveControlState()
{
    // The qualified call skips virtual dispatch, so a derived class's Save, along with its set
    // points, is not run from here.
    SimpleControllerInfo::Save();
}

void SimpleControllerInfo::ClearSaved()
{
    savedControlState = ControlState_Off;
}

void SimpleControllerInfo::TurnOff()
{
    // The saved state is cleared first, so a later Restore cannot switch the function back on.
    savedControlState = ControlState_Off;
    controlState->Write(ControlState_Off);
}
