#pragma once

#include "CoreData/Conditions/ICondition.h"
#include "CoreData/Enumeration.h"

#include <memory>
#include <string>

// The handle through which the blast supervisor saves, overrides and restores the
// control state of one spreading function. It installs no handler and runs no
// timer; the supervisor calls every operation and reads the members directly.
//
// The control state is the write-cached int item "<S>ControlState": writing the
// value it already holds notifies nobody. The on condition is "<F>On" AND
// "XMLConfig_<F>Enabled" unless the caller hands one in. Every item must exist; a
// missing one fails the constructor with CoreData::Factory::InvalidName.
class SimpleControllerInfo {
public:
    // <F> = <S> = name.
    explicit SimpleControllerInfo(const std::string& name);
    // <F> = name, <S> = stateName.
    SimpleControllerInfo(const std::string& name, const std::string& stateName);
    // <S> = stateName, with the given on condition.
    SimpleControllerInfo(const std::string& stateName, const CoreData::ConditionPtr& condition);
    SimpleControllerInfo(const SimpleControllerInfo&) = delete;
    SimpleControllerInfo& operator=(const SimpleControllerInfo&) = delete;
    virtual ~SimpleControllerInfo() = default;

    // Saved control state := control state.
    virtual void Save();
    // Writes the saved control state back.
    virtual void Restore();
    // As Save here; keeps the saved set points in StandaloneControllerInfo.
    virtual void SaveControlState();
    // Saved control state := 0 (off).
    virtual void ClearSaved();
    // Saved control state := 0, then control state := 0.
    void TurnOff();

    CoreData::ConditionPtr onCondition;
    std::shared_ptr<Enumeration<ControlState>> controlState;
    int savedControlState = 0;

protected:
    SimpleControllerInfo(CoreData::ConditionPtr condition, const std::string& stateName);

    static CoreData::ConditionPtr MakeOnCondition(const std::string& name);
};
