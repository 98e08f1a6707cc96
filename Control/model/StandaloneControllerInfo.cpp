/*
 * Extends the control-state handle with the function's rate set points and blast settings. Every
 * public constructor fills the name placeholders and delegates to the private constructor, which
 * looks up each item once. Save and Restore first run the base step for the control state, then
 * copy both set points. SaveControlState touches only the control state.
 */
#include "Control/model/StandaloneControllerInfo.h"

#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"

#include <utility>

// The placeholders of the item names, and where the blast rate comes from.
struct StandaloneControllerInfo::Names {
    // This is the prefix of the set-point items and the blast-rate items.
    std::string function;   // <F>
    // This is the prefix of the control-state and mode items.
    std::string controller; // <S>
    // This is the prefix of the blast time, distance and mode configuration items.
    std::string blast;      // <B>
    std::string unit;
    // When true, the blast rate comes from the per-material configuration item rather than the
    // local item.
    bool materialForm;      // the blast rate of one material from the store
    int materialIndex;
};

StandaloneControllerInfo::StandaloneControllerInfo(const std::string& name, const std::string& unit)
    : StandaloneControllerInfo(MakeOnCondition(name), Names{name, name, name, unit, false, 0})
{
}

// For example, with name "Auger", material 2 and unit "kg", the blast rate is read from
// "Config_AugerBlastRate_2_kg".
StandaloneControllerInfo::StandaloneControllerInfo(const std::string& name, int materialIndex,
                                                   const std::string& unit)
    : StandaloneControllerInfo(MakeOnCondition(name), Names{name, name, name, unit, true, materialIndex})
{
}

StandaloneControllerInfo::StandaloneControllerInfo(const std::string& name, const std::string& controllerName,
                                                   const std::string& unit)
    : StandaloneControllerInfo(MakeOnCondition(name), Names{name, controllerName, controllerName, unit, false, 0})
{
}

// In this form the blast settings follow the function name, while the state and mode follow
// controllerName.
StandaloneControllerInfo::StandaloneControllerInfo(const std::string& name, const std::string& controllerName,
                                                   const CoreData::ConditionPtr& condition, const std::string& unit)
    : StandaloneControllerInfo(CoreData::ConditionPtr(condition), Names{name, controllerName, name, unit, false, 0})
{
}

StandaloneControllerInfo::StandaloneControllerInfo(CoreData::ConditionPtr condition, const Names& names)
    : SimpleControllerInfo(std::move(condition), names.controller)
{
    CoreData::Factory* factory = CoreData::Factory::latest();
    mode = MakeEnumerationByName<LoopMode>(names.controller + "Mode");
    setPercent = factory->Get<int>(names.function + "Set_percent");
    setRate = factory->Get<double>(names.function + "Set_" + names.unit);
    // Only the material form reads the blast rate from the store's configuration. Otherwise the
    // rate comes from a process-local item.
    if (names.materialForm)
        blastRate = factory->Get<double>("Config_" + names.function + "BlastRate_" +
                                         std::to_string(names.materialIndex) + "_" + names.unit);
    else
        blastRate = CoreData::LocalFactory::GetDatum<double>(names.function + "Blast_" + names.unit, false);
    blastTime = factory->Get<int>("Config_" + names.blast + "BlastTime_s");
    blastDistance = factory->Get<double>("Config_" + names.blast + "BlastDistance_m");
    blastMode = MakeEnumerationByName<BlastMode>("Config_" + names.blast + "BlastMode");
    // The set points are captured at construction, so calling Restore before any Save writes back
    // the values from that moment.
    savedPercent = setPercent->Read();
    savedRate = setRate->Read();
}

void StandaloneControllerInfo::Save()
{
    SimpleControllerInfo::Save();
    savedPercent = setPercent->Read();
    savedRate = setRate->Read();
}

void StandaloneControllerInfo::Restore()
{
    // The control state is written before the two set points.
    SimpleControllerInfo::Restore();
    setPercent->Write(savedPercent);
    setRate->Write(savedRate);
}

void StandaloneControllerInfo::SaveControlState()
{
    // Only the base Save runs here, so savedPercent and savedRate keep their last saved values.
    SimpleControllerInfo::Save();
}
