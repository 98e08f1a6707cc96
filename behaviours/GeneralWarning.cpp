/*
 * Builds each general warning's output from a condition over its configured input, which is an
 * always-false condition until SetInput is called. SetInput builds the new condition, optionally
 * wrapped in a hysteresis timer, before touching the current one, so a throw while building leaves
 * the earlier input in place. The output then follows the condition's Changed signal and is
 * written with its current value at once.
 */
#include "behaviours/GeneralWarning.h"

#include "behaviours/BehaviorVisitor.h"
#include "CoreData/Conditions/ConditionBuilders.h"
#include "CoreData/Conditions/FalseCondition.h"
#include "CoreData/Conditions/SymmetricalHysteresisCondition.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"

GeneralWarning::GeneralWarning(const std::string& key, const std::string& itemName, bool hysteresis)
    : m_Key(key), m_Hysteresis(hysteresis), m_Output(CoreData::WriteCachedDatum<bool>::Get(itemName)),
      m_Condition(CoreData::MakeFalseCondition())
{
}

const GeneralWarning::Table& GeneralWarning::Kinds()
{
    // Of the built-in kinds only BodyUp is debounced.
    static const Table kinds{
        {"BodyUp", {"BodyUpWarning", true}},
        {"HighFilterBypass", {"HighFilterBypassWarning", false}},
        {"LowFilterBypass", {"LowFilterBypassWarning", false}},
        {"OilLevel", {"OilLevelWarning", false}},
        {"OilTemp", {"OilTempWarning", false}},
    };
    return kinds;
}

void GeneralWarning::SetInput(const std::string& name, bool local)
{
    CoreData::ConditionPtr condition = local
        ? CoreData::MakeDatumCondition(CoreData::LocalFactory::GetDatum<bool>(name, false))
        : CoreData::MakeDatumConditionByName(name);
    if (m_Hysteresis)
        condition = CoreData::MakeHysteresisCondition(condition, CoreData::TimerFactory::Make(HysteresisMilliseconds, false));

    // The old connection goes first, so the replaced condition cannot write the output again.
    m_Connection.disconnect();
    m_Condition = std::move(condition);
    // The lambda captures the output pointer rather than this.
    m_Connection = m_Condition->Changed.connect([output = m_Output](bool value) { output->Write(value); });
    m_Output->Write(m_Condition->Evaluate());
}

void GeneralWarning::Accept(BehaviorVisitor& visitor)
{
    visitor.VisitGeneralWarning(*this);
}
