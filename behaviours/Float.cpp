/*
 * Runs the float of one movement direction as a small state machine driven by notifications.
 * SetMovement and the change of any watched input call Evaluate, which resets on a blocking
 * condition, activates at once or arms the delay timer above 90 percent, resets below -10 percent,
 * and otherwise only stops a pending timer. Activate takes the flags from the type tables
 * according to the enable input, and WriteOutputs publishes them and then calls the owner hook.
 * The delays, the timer and the bound inputs reach back through lambdas capturing this; the
 * destructor clears the hooks on the delays and the timer.
 */
#include "behaviours/Float.h"

#include "behaviours/InputBinding.h"
#include "behaviours/RunList.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/Factory.h"

#include <stdexcept>
#include <utility>

namespace {

// Movement beyond which the float arms, and below which it lets go, in percent.
constexpr int ArmAbove = 90;
constexpr int ReleaseBelow = -10;

// The flags Activate sets for one type; adjustable is not counted by IsActive and only makes
// WriteOutputs publish the percent instead of 0.
struct Kinds {
    bool single, dual, power, adjustable;
};

// Indexed by type 1 to 9 (entry 0 unused).
constexpr Kinds KindsWhenEnabled[10] = {
    {false, false, false, false}, {true, false, false, false}, {false, true, false, false},
    {false, false, true, false},  {false, false, true, true},  {true, false, false, false},
    {false, true, false, false},  {false, false, true, false}, {false, false, true, false},
    {false, false, true, true},
};
// Used when the enable input reads false: types 1 to 5 then set no flag, so activating writes
// every output off.
constexpr Kinds KindsWhenDisabled[10] = {
    {false, false, false, false}, {false, false, false, false}, {false, false, false, false},
    {false, false, false, false}, {false, false, false, false}, {false, false, false, false},
    {true, false, false, false},  {true, false, false, false},  {false, true, false, false},
    {false, true, false, false},
};

// Guards the table index; type 0 and any type outside 1 to 9 leave every flag clear.
bool IsKnownType(int type)
{
    return type >= 1 && type <= 9;
}

// Types 6 to 9 have a second kind and take the secondary delay while the enable reads on.
bool IsCombinedType(int type)
{
    return type >= 6 && type <= 9;
}

// A missing item throws from the factory, which aborts construction.
std::shared_ptr<CoreData::Datum<bool>> GetStoreBool(const char* name)
{
    return CoreData::Factory::latest()->Get<bool>(name);
}

// A standalone item holding a fixed value, used where nothing is bound: cancel false, enable true,
// percent 0.
template <typename T>
std::shared_ptr<CoreData::Datum<T>> Holder(const T& value)
{
    auto holder = CoreData::DiscreteDatum<T>::Create();
    holder->Write(value);
    return holder;
}

} // namespace

// The local flags are in-process items from the start; the single, dual, power and adjustable
// outputs begin as unnamed discrete items until naming or the adjustable type replaces them.
Float::Float(int type, const std::string& name, std::shared_ptr<CoreData::ITimer> timer)
    : m_ActiveOutput(CoreData::WriteCachedDatum<bool>::GetLocal(name + "_FLT_AS")),
      m_LocalDualOutput(CoreData::WriteCachedDatum<bool>::GetLocal(name + "_FLT_DA")),
      m_LocalPowerOutput(CoreData::WriteCachedDatum<bool>::GetLocal(name + "_FLT_PF")),
      m_SingleOutput(CoreData::WriteCachedDatum<bool>::CreateDiscrete()),
      m_DualOutput(CoreData::WriteCachedDatum<bool>::CreateDiscrete()),
      m_PowerOutput(CoreData::WriteCachedDatum<bool>::CreateDiscrete()),
      m_AdjustableOutput(CoreData::WriteCachedDatum<int>::CreateDiscrete()), m_Type(type),
      m_EStop(GetStoreBool("EStopSystemsHalted")), m_IOEnable(GetStoreBool("IOEnable")),
      m_CommError(GetStoreBool("CommErrorActive")), m_Normalization(GetStoreBool("JoystickNormalizationModeActive")),
      m_Cancel(Holder(false)), m_Enable(Holder(true)), m_PercentSource(Holder(0)), m_Timer(std::move(timer)),
      m_PrimaryDelay(std::make_shared<TimedBehavior>()), m_SecondaryDelay(std::make_shared<TimedBehavior>())
{
    // Checked before any hook captures this, so the throw leaves no hook pointing at an unfinished
    // object.
    if (!m_Timer)
        throw std::invalid_argument("Float " + name + ": no delay timer");
    // Only the adjustable types read the shared percent and own a named percent output; the others
    // keep the placeholder source of 0 and an unnamed output.
    if (m_Type == 4 || m_Type == 9) {
        m_PercentSource = CoreData::Factory::latest()->Get<int>("AdjustableFloatPercent");
        m_AdjustableOutput = CoreData::WriteCachedDatum<int>::GetLocal(name + "_FLT_APF");
    }
    // Either delay changing reselects the delay; the value passed to the hook is ignored.
    m_PrimaryDelay->changed = [this](int) { SelectDelay(); };
    m_SecondaryDelay->changed = [this](int) { SelectDelay(); };
    // Starts stopped whatever state the timer was made in.
    m_Timer->SetEnabled(false);
    // Primary to begin with; SelectDelay runs later, when a delay changes, the enable changes or
    // an enable is bound.
    m_Delay = m_PrimaryDelay->GetTime();
    // Hooks the blocking inputs, the placeholder cancel, the percent source and the timer; the
    // enable gets its hook only in AddEnable.
    ConnectInputs();
}

Float::~Float()
{
    // The delays live on in the updater's registry, the timer maybe with its maker.
    m_PrimaryDelay->changed = nullptr;
    m_SecondaryDelay->changed = nullptr;
    m_Timer->handler = nullptr;
}

// For the combined types 6 to 9 the primary output is the kind the table uses with the enable off;
// e.g. type 8 names the dual output, matching KindsWhenDisabled[8]. Type 0 and unknown types name
// nothing.
void Float::SetPrimaryName(const std::string& displayName, const std::string& name)
{
    switch (m_Type) {
    case 1:
    case 5:
    case 6:
    case 7:
        NameOutput('S', displayName, name, m_Type == 5 ? "PressureNames" : "FloatNames");
        break;
    case 2:
    case 8:
    case 9:
        NameOutput('D', displayName, name, "FloatNames");
        break;
    case 3:
    case 4:
        NameOutput('P', displayName, name, "FloatNames");
        break;
    default:
        break;
    }
}

// Dual for type 6 and power for any other type, which for types 7 to 9 is the enable-on kind.
void Float::SetSecondaryName(const std::string& displayName, const std::string& name)
{
    NameOutput(m_Type == 6 ? 'D' : 'P', displayName, name, "FloatNames");
}

// Replaces the matching member without writing it, so the new item shows the flags only from the
// next WriteOutputs; anything written before went to the unnamed item.
void Float::NameOutput(char kind, const std::string& displayName, const std::string& name, const char* list)
{
    // Any kind other than 'S' or 'D' maps to the power suffix and member.
    const char* suffix = kind == 'S' ? "_FLT_SA" : kind == 'D' ? "_FLT_DA" : "_FLT_PF";
    const std::string itemName = name + suffix;
    auto output = CoreData::WriteCachedDatum<bool>::Declare(itemName, false);
    (kind == 'S' ? m_SingleOutput : kind == 'D' ? m_DualOutput : m_PowerOutput) = std::move(output);
    RunList::Append(list, itemName + "-" + displayName, RunList::Layout::Terminated);
}

void Float::SetMovement(int ownValue, int oppositeValue)
{
    // Example: own 0 with opposite 95 gives -95, below ReleaseBelow, so moving the other way
    // releases; own 95 ignores the opposite entirely.
    m_Movement = ownValue != 0 ? ownValue : -oppositeValue;
    Evaluate();
}

void Float::Evaluate()
{
    // Any blocking condition resets, which also stops a pending delay; cancel reads false until
    // one is bound.
    if (m_Cancel->Read() || m_EStop->Read() || !m_IOEnable->Read() || m_Normalization->Read() || m_CommError->Read()) {
        Reset();
        return;
    }
    if (m_Movement > ArmAbove) {
        // A zero delay activates on every evaluation above 90; otherwise a timer already running
        // is left alone, so repeated movement updates do not restart the delay.
        if (m_Delay == 0) {
            Activate();
        } else if (!m_Timer->IsEnabled()) {
            m_Timer->SetInterval(TimedBehavior::Milliseconds(m_Delay));
            m_Timer->SetEnabled(true);
        }
        return;
    }
    // Pulled back, the float lets go; a delay still running must not switch it on
    // again after the movement has gone the other way.
    if (m_Movement < ReleaseBelow) {
        Reset();
        return;
    }
    // Back in the middle an active float stays active.
    m_Timer->SetEnabled(false);
}

void Float::OnTimer()
{
    // Stopped before activating, so a later arming in Evaluate finds the timer off and starts it
    // anew.
    m_Timer->SetEnabled(false);
    Activate();
}

void Float::Activate()
{
    // Another type never had a flag set and keeps them clear.
    if (IsKnownType(m_Type)) {
        // Example: type 8 with the enable off reads KindsWhenDisabled[8] and sets dual only; with
        // it on, power only.
        const Kinds& kinds = (m_Enable->Read() ? KindsWhenEnabled : KindsWhenDisabled)[m_Type];
        m_Single = kinds.single;
        m_Dual = kinds.dual;
        m_Power = kinds.power;
        m_Adjustable = kinds.adjustable;
    }
    WriteOutputs();
}

void Float::ClearFlags()
{
    m_Single = m_Dual = m_Power = m_Adjustable = false;
}

void Float::WriteOutputs()
{
    // Every output is written on each call; dual and power go to both the local flag and the
    // data-store item.
    m_SingleOutput->Write(m_Single);
    m_LocalDualOutput->Write(m_Dual);
    m_DualOutput->Write(m_Dual);
    m_LocalPowerOutput->Write(m_Power);
    m_PowerOutput->Write(m_Power);
    // The percent is published only while adjustable, so an inactive adjustable float shows 0.
    m_AdjustableOutput->Write(m_Adjustable ? m_PercentSource->Read() : 0);
    m_ActiveOutput->Write(IsActive());
    // Called after all writes, so the owner sees the final flags through HoldsOutput and IsActive.
    if (ownerHook)
        ownerHook();
}

void Float::Reset()
{
    // Clears and publishes even when already off, so the owner hook runs on every reset.
    ClearFlags();
    WriteOutputs();
    m_Timer->SetEnabled(false);
}

void Float::SelectDelay()
{
    // Example: type 7 with the enable on takes the secondary delay; with the enable off, or any
    // type 1 to 5, the primary.
    m_Delay = IsCombinedType(m_Type) && m_Enable->Read() ? m_SecondaryDelay->GetTime() : m_PrimaryDelay->GetTime();
}

void Float::OnEnableChanged()
{
    SelectDelay();
    // Reset before Evaluate drops the kind chosen under the old enable and any timer started with
    // the old delay; Evaluate then re-arms only if the movement is still above 90.
    Reset();
    Evaluate();
}

void Float::ConnectInputs()
{
    auto evaluate = [this](CoreData::Datum<bool>&, const bool&) { Evaluate(); };
    m_EStop->changed = evaluate;
    m_IOEnable->changed = evaluate;
    m_CommError->changed = evaluate;
    m_Cancel->changed = evaluate;
    m_Normalization->changed = evaluate;
    // A percent change republishes the outputs, so an active adjustable float follows it at once.
    m_PercentSource->changed = [this](CoreData::Datum<int>&, const int&) { WriteOutputs(); };
    m_Timer->handler = [this](CoreData::ITimer&) { OnTimer(); };
}

void Float::Enable()
{
    ConnectInputs();
}

void Float::Disable()
{
    // The enable input's hook, set by AddEnable, is not cleared either, so an enable change while
    // disabled still resets and evaluates with movement 0.
    m_EStop->changed = nullptr;
    m_IOEnable->changed = nullptr;
    m_Cancel->changed = nullptr;
    m_Normalization->changed = nullptr;
    m_PercentSource->changed = nullptr;
    m_Timer->handler = nullptr;
    // The movement of a disabled owner no longer counts: a later evaluation (the
    // communication error clearing, the enable input changing) must not switch the
    // float on from it.
    m_Movement = 0;
    // After the movement is cleared, so nothing left in it can re-arm the float.
    Reset();
}

void Float::AddEnable(const std::string& name, bool local)
{
    // A missing data-store item throws here, before the earlier enable or the delay changes.
    auto enable = AcquireInput<bool>(name, local);
    enable->changed = [this](CoreData::Datum<bool>&, const bool&) { OnEnableChanged(); };
    m_Enable = std::move(enable);
    // The delay of the kind the bound input selects; nothing is evaluated.
    SelectDelay();
}

void Float::AddCancel(const std::string& name, bool local)
{
    auto cancel = AcquireInput<bool>(name, local);
    // The hook is set here and again by ConnectInputs on Enable; binding itself evaluates nothing.
    cancel->changed = [this](CoreData::Datum<bool>&, const bool&) { Evaluate(); };
    m_Cancel = std::move(cancel);
}
