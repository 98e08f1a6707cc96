/*
 * Turns a rocker switch's two contacts into forward and backward outputs, each gated by the enable
 * input, an optional limit, float and auto-recall. The constructor wires the contacts and outputs,
 * then runs the enable path, which subscribes to contact changes. A contact change hands the
 * movement to every float and auto-recall, then recomputes both directions. Floats and
 * auto-recalls call back through ownerHook, which the destructor clears. The lambdas capture raw
 * pointers into the two shared direction records, so those records must live as long as the
 * switch.
 */
#include "behaviours/Switch.h"

#include "behaviours/AutoRecall.h"
#include "behaviours/BehaviorVisitor.h"
#include "behaviours/Float.h"
#include "behaviours/InputBinding.h"
#include "CoreData/Conditions/ConditionBuilders.h"
#include "CoreData/Conditions/FalseCondition.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/Factory.h"

#include <utility>

namespace {

// A direction's movement value for its float and auto-recall, in percent.
int MovementOf(const CoreData::ConditionPtr& input)
{
    // A closed contact counts as full movement (100) and an open one as 0.
    return input->Evaluate() ? 100 : 0;
}

} // namespace

Switch::Switch(const std::string& prefix, const std::string& partName, std::uint8_t moduleNumber,
               std::uint8_t switchNumber, bool singleThrow, bool momentary)
    : m_PartName(partName), m_ModuleNumber(moduleNumber), m_SwitchNumber(switchNumber),
      m_Enable(CoreData::DiscreteDatum<bool>::Create()), m_Backward(std::make_shared<SwitchDirection>()),
      m_Forward(std::make_shared<SwitchDirection>())
{
    using CoreData::MakeLocalDatumConditionByName;
    // The default enable is an unnamed datum set true, so the switch works before any AddEnable.
    m_Enable->Write(true);
    if (singleThrow) {
        // Either contact drives the forward output. The backward side gets a constant-false
        // condition and an unnamed output, so it never turns on.
        m_Forward->input = MakeLocalDatumConditionByName(prefix + "A") || MakeLocalDatumConditionByName(prefix + "B");
        m_Forward->output = CoreData::WriteCachedDatum<bool>::GetLocal(prefix);
        m_Backward->input = CoreData::MakeFalseCondition();
        m_Backward->output = CoreData::DiscreteDatum<bool>::Create();
    } else {
        m_Forward->input = MakeLocalDatumConditionByName(prefix + "A");
        m_Forward->output = CoreData::WriteCachedDatum<bool>::GetLocal(prefix + "_FW");
        m_Backward->input = MakeLocalDatumConditionByName(prefix + "B");
        m_Backward->output = CoreData::WriteCachedDatum<bool>::GetLocal(prefix + "_BK");
    }
    // Declares both stuck flags false in the store, then mirrors their OR into the stuck output.
    // The output is seeded with the current value and rewritten on each change of the condition.
    if (singleThrow && momentary) {
        const std::string forwardStuck = "XML_" + prefix + "_FWStuck";
        const std::string backwardStuck = "XML_" + prefix + "_BKStuck";
        CoreData::Factory::latest()->Declare<bool>(forwardStuck, false);
        CoreData::Factory::latest()->Declare<bool>(backwardStuck, false);
        m_StuckCondition = CoreData::MakeDatumConditionByName(forwardStuck) || CoreData::MakeDatumConditionByName(backwardStuck);
        m_StuckOutput = CoreData::WriteCachedDatum<bool>::Declare("XML_" + prefix + "Stuck", m_StuckCondition->Evaluate());
        m_StuckCondition->Changed.connect([this](bool stuck) { m_StuckOutput->Write(stuck); });
    }
    // At this point no float or auto-recall is attached yet, so this only subscribes to the
    // contacts; the outputs are not written until something changes.
    OnEnableChanged(true);
}

Switch::~Switch()
{
    // The auto-recalls live on in the updater's registry and must not call back.
    for (const auto& direction : {m_Forward, m_Backward}) {
        if (direction->floatMode)
            direction->floatMode->ownerHook = nullptr;
        if (direction->autoRecall)
            direction->autoRecall->ownerHook = nullptr;
    }
}

bool Switch::Matches(const std::string& partName, std::uint8_t moduleNumber, std::uint8_t switchNumber) const
{
    // All three must match; the part name compares by string equality.
    return partName == m_PartName && moduleNumber == m_ModuleNumber && switchNumber == m_SwitchNumber;
}

SwitchDirection* Switch::DirectionOf(Orientation direction) const
{
    if (direction == Orientation::Forward)
        return m_Forward.get();
    if (direction == Orientation::Backward)
        return m_Backward.get();
    // Any other orientation gives null, which every caller checks and then ignores the request.
    return nullptr;
}

void Switch::AddEnable(const std::string& name, bool local)
{
    // The bound item replaces the default enable, and only changes it reports run OnEnableChanged.
    // Reading on needs nothing, because the constructor already enabled. Reading off disconnects
    // the contacts and forces both outputs off.
    auto enable = AcquireInput<bool>(name, local);
    enable->changed = [this](CoreData::Datum<bool>&, const bool& enabled) { OnEnableChanged(enabled); };
    m_Enable = std::move(enable);
    if (!m_Enable->Read())
        OnEnableChanged(false);
}

void Switch::AddFunctionLimit(Orientation direction, const std::string& name, bool local)
{
    SwitchDirection* target = DirectionOf(direction);
    if (!target)
        return;
    auto limit = AcquireInput<bool>(name, local);
    // A limit change recomputes only its own direction.
    limit->changed = [this, target](CoreData::Datum<bool>&, const bool&) { UpdateDirection(*target); };
    target->limit = std::move(limit);
}

void Switch::AddFloat(Orientation direction, std::shared_ptr<Float> floatMode)
{
    SwitchDirection* target = DirectionOf(direction);
    if (!target || !floatMode)
        return;
    // Any float change recomputes both directions.
    floatMode->ownerHook = [this] { Update(); };
    target->floatMode = std::move(floatMode);
}

void Switch::AddAutoRecall(Orientation direction, std::shared_ptr<AutoRecall> autoRecall)
{
    SwitchDirection* target = DirectionOf(direction);
    if (!target || !autoRecall)
        return;
    // Captures the opposite direction, so that a recall starting here can reset the opposite
    // direction's float.
    SwitchDirection* other = target == m_Forward.get() ? m_Backward.get() : m_Forward.get();
    autoRecall->ownerHook = [this, target, other] { OnAutoRecallChanged(*target, *other); };
    target->autoRecall = std::move(autoRecall);
}

void Switch::AddFloatEnable(Orientation direction, const std::string& name, bool local)
{
    // These four calls only reach a float or auto-recall already attached, so AddFloat or
    // AddAutoRecall must come first.
    if (SwitchDirection* target = DirectionOf(direction); target && target->floatMode)
        target->floatMode->AddEnable(name, local);
}

void Switch::AddFloatCancel(Orientation direction, const std::string& name, bool local)
{
    if (SwitchDirection* target = DirectionOf(direction); target && target->floatMode)
        target->floatMode->AddCancel(name, local);
}

void Switch::AddAutoRecallEnable(Orientation direction, const std::string& name, bool local)
{
    if (SwitchDirection* target = DirectionOf(direction); target && target->autoRecall)
        target->autoRecall->AddEnable(name, local);
}

void Switch::AddAutoRecallActivation(Orientation direction, const std::string& name, bool local)
{
    if (SwitchDirection* target = DirectionOf(direction); target && target->autoRecall)
        target->autoRecall->AddActivation(name, local);
}

void Switch::UpdateDirection(SwitchDirection& direction)
{
    // Priority order: a limit that is on forces off, then a disabled switch forces off, then an
    // active recall or a held float forces on, else the contact decides. For example, a recalling
    // direction whose limit is on stays off.
    bool on;
    if (direction.limit && direction.limit->Read())
        on = false;
    else if (!m_Enable->Read())
        on = false;
    else if (direction.autoRecall && direction.autoRecall->IsRecalling())
        on = true;
    else if (direction.floatMode && direction.floatMode->HoldsOutput())
        on = true;
    else
        on = direction.input->Evaluate();
    // The output is written on every recompute, even when unchanged.
    direction.output->Write(on);
}

void Switch::Update()
{
    UpdateDirection(*m_Forward);
    UpdateDirection(*m_Backward);
}

void Switch::OnInputChanged()
{
    // For example, contact A closed and B open gives (100, 0). A single-throw switch always
    // reports 0 backward, because its backward condition is constant false.
    const int forward = MovementOf(m_Forward->input);
    const int backward = MovementOf(m_Backward->input);
    // Both directions hear (forward, backward), the backward one too.
    for (const auto& direction : {m_Forward, m_Backward})
        if (direction->autoRecall)
            direction->autoRecall->SetMovement(forward, backward);
    for (const auto& direction : {m_Forward, m_Backward})
        if (direction->floatMode)
            direction->floatMode->SetMovement(forward, backward);
    // Recomputes after the movement is handed over, so the outputs see the float and recall states
    // it produced.
    Update();
}

void Switch::OnAutoRecallChanged(SwitchDirection& direction, SwitchDirection& otherDirection)
{
    // A recall that starts in one direction cancels the float of the other.
    if (direction.autoRecall && direction.autoRecall->IsRecalling() && otherDirection.floatMode)
        otherDirection.floatMode->Reset();
    // Both directions are recomputed, since the reset float belongs to the other one.
    Update();
}

void Switch::OnEnableChanged(bool enabled)
{
    if (enabled) {
        // Connects only when the contact has no slot, so repeated enables never add a second
        // handler.
        for (const auto& direction : {m_Forward, m_Backward})
            if (direction->input->Changed.empty())
                direction->input->Changed.connect([this](bool) { OnInputChanged(); });
        for (const auto& direction : {m_Forward, m_Backward})
            if (direction->autoRecall)
                direction->autoRecall->Enable();
        for (const auto& direction : {m_Forward, m_Backward})
            if (direction->floatMode)
                direction->floatMode->Enable();
        return;
    }
    // Disabling drops the contact handlers, so contact changes are ignored until re-enabled. The
    // outputs are forced off directly rather than through UpdateDirection.
    for (const auto& direction : {m_Forward, m_Backward})
        direction->input->Changed.disconnect_all_slots();
    m_Forward->output->Write(false);
    m_Backward->output->Write(false);
    for (const auto& direction : {m_Forward, m_Backward})
        if (direction->autoRecall)
            direction->autoRecall->Disable();
    for (const auto& direction : {m_Forward, m_Backward})
        if (direction->floatMode)
            direction->floatMode->Disable();
}

void Switch::Accept(BehaviorVisitor& visitor)
{
    visitor.VisitSwitch(*this);
}
