#include "Control/granular/AuxiliaryPower.h"

#include "CoreData/Conditions/ConditionBuilders.h"
#include "CoreData/Conditions/ValueConditionBuilders.h"
#include "CoreData/Factory.h"
#include "CoreData/WriteCachedDatum.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

constexpr int AuxiliaryPowerState = 12; // the auger's control state of a free percentage
constexpr int FullStep = 100;

} // namespace

AuxiliaryPower::AuxiliaryPower(std::shared_ptr<CoreData::ITimer> rampTimer) : timer(std::move(rampTimer))
{
    CoreData::Factory& store = *CoreData::Factory::latest();
    outputActive = CoreData::WriteCachedDatum<bool>::Get("AuxPowerOutputActive");
    setPercent = store.Get<int>("AuxiliaryPowerSet_percent");
    genericPercent = CoreData::WriteCachedDatum<int>::Get("AugerGenericPercent");
    rampTime = store.Get<int>("Config_AuxiliaryPowerRampTime_s");
    step = 0;

    using CoreData::operator&&;
    using CoreData::operator!;
    enabledCondition = (CoreData::MakeDatumConditionByName("Config_AuxiliaryPowerEnabled") &&
                        CoreData::MakeDatumConditionByName("AuxiliaryPowerActive")) &&
                       !CoreData::MakeDatumConditionByName("InCalibration");
    augerStateCondition =
        CoreData::DatumEqualToValue<int>(store.Get<int>("AugerControlState"), AuxiliaryPowerState);
    outputCondition = (enabledCondition && augerStateCondition) &&
                      CoreData::DatumGreaterThanValue<int>(store.Get<int>("AugerGenericPercent"), 0);

    enabledLink = enabledCondition->Changed.connect([this](bool) { UpdateTimer(); });
    stateLink = augerStateCondition->Changed.connect([this](bool) { OnAugerStateChanged(); });
    outputLink = outputCondition->Changed.connect([this](bool active) { outputActive->Write(active); });

    rampTime->changed = [this](CoreData::Datum<int>&, const int&) { UpdateStepSize(); };
    timer->handler = [this](CoreData::ITimer&) { OnTick(); };
    timer->SetInterval(TickMs);
    timer->SetEnabled(false);
    UpdateStepSize();
}

AuxiliaryPower::~AuxiliaryPower()
{
    timer->handler = nullptr;
    rampTime->changed = nullptr;
}

void AuxiliaryPower::UpdateTimer()
{
    timer->SetEnabled(enabledCondition->Evaluate() && augerStateCondition->Evaluate());
}

void AuxiliaryPower::OnAugerStateChanged()
{
    if (!enabledCondition->Evaluate())
        return;
    // Entering or leaving the mode starts the ramp from 0.
    genericPercent->Write(0);
    UpdateTimer();
}

void AuxiliaryPower::OnTick()
{
    const int target = setPercent->Read();
    const int current = genericPercent->Read();
    // A lower target is taken at once; a higher one is approached a step a tick.
    if (static_cast<std::int64_t>(target) - current < step)
        genericPercent->Write(target);
    else
        genericPercent->Write(current + step);
}

void AuxiliaryPower::UpdateStepSize()
{
    step = StepFor(rampTime->Read(), timer->Interval());
}

int AuxiliaryPower::StepFor(int rampSeconds, int tickMs)
{
    // A ramp of 0 s or less, or a tick that does not fit the ramp: the whole way at
    // once. Longer ramps than 100 ticks still rise, by 1 a tick, instead of never.
    if (rampSeconds <= 0 || tickMs <= 0)
        return FullStep;
    const std::int64_t ticks = static_cast<std::int64_t>(rampSeconds) * 1000 / tickMs;
    if (ticks <= 0)
        return FullStep;
    return static_cast<int>(std::max<std::int64_t>(1, FullStep / ticks));
}
