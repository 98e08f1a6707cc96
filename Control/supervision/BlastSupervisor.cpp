/*
 * Runs the controllers flat out for a blast and then puts back what they ran before. A rising
 * "BlastRequest" makes StartBlast save every controller's control state and set points (also into
 * the store row "BlastSavedSettings"), switch on the controllers whose on-conditions hold and
 * write 100 % and each blast rate. A falling request arms the end: a one-shot timer or a count of
 * speedometer pulses taken from the leading group. Once that runs out, EndBlast restores the saved
 * values. A run that stopped mid-blast is undone at the next construction, and while a blast runs
 * its time is added per material combination for the data-logging records.
 */
#include "Control/supervision/BlastSupervisor.h"

#include "Control/granular/AugerController.h"
#include "Control/liquid/LiquidFlow.h"
#include "Control/model/HeldRange.h"
#include "Control/model/SettingRange.h"
#include "Control/spinners/CrossAugerController.h"
#include "Control/spinners/SpinnerController.h"
#include "CoreData/Conditions/ConditionBuilders.h"
#include "CoreData/Conditions/ValueConditionBuilders.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "kit/Log.h"

#include <array>
#include <cmath>
#include <iterator>
#include <tuple>
#include <cstdio>
#include <string>
#include <limits>
#include <utility>

namespace {

// The store that the helpers and the constructor look items up in.
CoreData::Factory& Store()
{
    return *CoreData::Factory::latest();
}

// True while the int item holds the value; it follows the item.
CoreData::ConditionPtr IntEquals(const char* name, int value)
{
    return CoreData::DatumEqualToValue<int>(Store().Get<int>(name), value);
}

CoreData::ConditionPtr Item(const char* name)
{
    return CoreData::MakeDatumConditionByName(name);
}

// Indices into m_Groups.
enum { GranularGroup, SprayBarGroup, DirectGroup };
// The `which` that OnCondition switches on; the prewet and spray-bar conditions share
// PrewetOrSprayBar.
enum Trigger { GranularOn, TowPlowGranularOn, PrewetOrSprayBar, TowPlowPrewetOn, DirectOn, TowPlowDirectOn };

// The control state that a blast writes to each controller it switches on.
const int On = ControlState_Spreading;

// The store's row of what a running blast saved, and the names its values go under:
// the items they are written back to (the control states in the order of AllInfos,
// each with the control states its controller runs).
const char* const SavedItem = "BlastSavedSettings";
// Index i of ControlStates and index i of AllInfos must name the same controller, because
// GiveBackUnendedBlast, SaveAsRun and Saved pair them by index.
struct ControlStateItem {
    const char* name;
    bool (*knows)(int state);
};
const ControlStateItem ControlStates[] = {{"AugerControlState", AugerController::KnowsState},
                                          {"CrossAugerControlState", CrossAugerController::KnowsState},
                                          {"SpinnerControlState", SpinnerController::KnowsState},
                                          {"PrewetControlState", LiquidFlow::KnowsState},
                                          {"TP_AugerControlState", AugerController::KnowsState},
                                          {"TP_SpinnerControlState", SpinnerController::KnowsState},
                                          {"TP_PrewetControlState", LiquidFlow::KnowsState},
                                          {"DirectControlState", LiquidFlow::KnowsState},
                                          {"TP_DirectControlState", LiquidFlow::KnowsState}};
// The keys under which a standalone controller's set points go into the saved row.
struct SetPointNames {
    const char* percent;
    const char* rate;
};
const SetPointNames GranularSetPoints{"GranularSet_percent", "GranularSet_kg_km"};
const SetPointNames SprayBarSetPoints{"SprayBarSet_percent", "SprayBarSet_L_km"};
const SetPointNames DirectSetPoints{"DirectSet_percent", "DirectSet_L_km"};

// Lets the three set-point loops walk the standalone infos together with their saved-row keys.
std::array<std::pair<StandaloneControllerInfo*, SetPointNames>, 3>
WithSetPointNames(StandaloneControllerInfo* granular, StandaloneControllerInfo* sprayBar, StandaloneControllerInfo* direct)
{
    return {{{granular, GranularSetPoints}, {sprayBar, SprayBarSetPoints}, {direct, DirectSetPoints}}};
}

// What the controllers run for a value of a set point or a control state, which is what
// a blast saves and gives back: a rate held within the set rates' range and a
// percentage within 0 to 100 % (below, or not a number: 0, nothing metered; above: the
// top), a percentage as a whole number (truncated, as the item holds it); a control
// state its controller runs, else off (in a state it does not know, a controller
// drives nothing and logs an error at every step).
const HeldRange HeldRate("", SettingRange::Amount, HeldRange::Report::EachValue);
const HeldRange HeldPercent = HeldRange::Duty("");

double RateRun(double rate)
{
    return HeldRate.Held(rate);
}

// Example: 99.7 is held as 99.7 and truncated to 99; 150 becomes 100.
int PercentRun(double percent)
{
    return static_cast<int>(std::trunc(HeldPercent.Held(percent)));
}

// The range check comes before the cast, since converting a double outside int to int is
// undefined. Examples: 1.5 and 1e12 give off; a whole state that the controller's KnowsState
// accepts comes back as it is.
int StateRun(const ControlStateItem& item, double state)
{
    const bool whole = state >= std::numeric_limits<int>::min() && state <= std::numeric_limits<int>::max() &&
                       std::trunc(state) == state;
    return whole && item.knows(static_cast<int>(state)) ? static_cast<int>(state) : ControlState_Off;
}

// Adds "<name> <value>" to a list of a log line, or "<name> <value> as <run>" where
// the value is not what runs.
void Append(std::string& list, const std::string& name, double value, double run)
{
    // Two %g numbers and " as " fit well within 64 characters.
    char number[64];
    if (value == run)
        std::snprintf(number, sizeof number, " %g", value);
    else
        std::snprintf(number, sizeof number, " %g as %g", value, run);
    // Example: "A 1" plus B 2 run as 0 gives "A 1, B 2 as 0".
    list += (list.empty() ? "" : ", ") + name + number;
}

} // namespace

BlastSupervisor::BlastSupervisor(std::shared_ptr<CoreData::ITimer> timer, std::shared_ptr<ITimeProvider> clock)
    : m_Timer(std::move(timer)),
      m_Clock(std::move(clock)),
      m_JumpStart(CoreData::LocalFactory::GetDatum<CoreData::Timestamped<int>>("JumpStartSpeedoCnts", false))
{
    // True when either tow-plough granular or tow-plough direct is configured.
    const auto towPlow = Item("XMLConfig_TP_GranularEnabled") || Item("XMLConfig_TP_DirectEnabled");
    m_Granular = std::make_unique<StandaloneControllerInfo>("Granular", "Auger", "kg_km");
    // The cross auger counts as present unless both of its parents are 0.
    m_CrossAuger = std::make_unique<SimpleControllerInfo>(
        "CrossAuger", !(IntEquals("XMLConfig_CrossAuger1Parent", 0) && IntEquals("XMLConfig_CrossAuger2Parent", 0)));
    // The main spinner needs granular enabled, and with a tow plough configured
    // "Config_TP_EnabledSpinners" must be 1 or 3.
    m_Spinner = std::make_unique<SimpleControllerInfo>(
        "Spinner", Item("XMLConfig_GranularEnabled") &&
                       ((!towPlow || IntEquals("Config_TP_EnabledSpinners", 1)) || IntEquals("Config_TP_EnabledSpinners", 3)));
    m_Prewet = std::make_unique<StandaloneControllerInfo>("SprayBar", "Prewet",
                                                          Item("PrewetSwitchOn") && Item("XMLConfig_PrewetEnabled"), "L_km");
    m_TPGranular = std::make_unique<SimpleControllerInfo>("TP_Granular", "TP_Auger");
    m_TPSpinner = std::make_unique<SimpleControllerInfo>(
        "TP_Spinner", (IntEquals("Config_TP_EnabledSpinners", 2) || IntEquals("Config_TP_EnabledSpinners", 3)) &&
                          Item("XMLConfig_TP_GranularEnabled"));
    m_TPPrewet = std::make_unique<SimpleControllerInfo>("TP_Prewet",
                                                        Item("TP_PrewetSwitchOn") && Item("XMLConfig_TP_PrewetEnabled"));
    m_Direct = std::make_unique<StandaloneControllerInfo>("Direct", "L_km");
    m_TPDirect = std::make_unique<SimpleControllerInfo>("TP_Direct");
    // A condition, not a read value: it follows both items.
    m_SprayBar = Item("SprayBarActive") && Item("Config_SprayBarEnabled");
    m_PulsesPerKm = Store().Get<double>("SpeedoPulsePerDist");
    m_ActiveState = CoreData::WriteCachedDatum<bool>::Get("BlastActiveState");
    m_Request = CoreData::WriteCachedDatum<bool>::Get("BlastRequest");
    m_Cancel = Store().Get<bool>("BlastCancel");
    m_Standby = Store().Get<bool>("SpreaderInStandby");
    m_SprayBarActive = Store().Get<bool>("SprayBarActive");
    m_Saved = Store().Get<CoreData::MaterialMap>(SavedItem);
    // The groups refer to the infos; the infos own their settings.
    m_Groups[GranularGroup].settings = m_Granular.get();
    m_Groups[SprayBarGroup].settings = m_Prewet.get();
    m_Groups[DirectGroup].settings = m_Direct.get();

    // Seeded with the current count so that the first change yields only the step since now.
    m_LastCount = static_cast<std::uint16_t>(m_JumpStart->Read().value);
    // Runs before any handler is attached and before the request is read, so old saved values are
    // back before a blast can start.
    GiveBackUnendedBlast();
    m_Requested = m_Request->Read();
    m_CachedPulsesPerKm = m_PulsesPerKm->Read();
    for (auto& group : m_Groups)
        ComputeDistanceCounts(group);
    SelectAccumulators();

    // Only a true-to-false edge arms the end; a request that comes back before the end holds the
    // blast, because Evaluate returns while requested.
    m_Request->changed = [this](CoreData::Datum<bool>&, const bool& requested) {
        if (m_Requested && !requested)
            m_EndPending = true;
        m_Requested = requested;
        Evaluate();
    };
    m_Standby->changed = [this](CoreData::Datum<bool>&, const bool& standby) { OnStandby(standby); };
    m_Granular->mode->changed = [this](LoopMode) { Evaluate(); };
    // Recomputes each group's count, but not a count already armed in m_RemainingCounts.
    m_PulsesPerKm->changed = [this](CoreData::Datum<double>&, const double& value) {
        m_CachedPulsesPerKm = value;
        for (auto& group : m_Groups)
            ComputeDistanceCounts(group);
    };
    m_JumpStart->changed = [this](CoreData::Datum<CoreData::Timestamped<int>>&, const CoreData::Timestamped<int>& sample) {
        const auto count = static_cast<std::uint16_t>(sample.value);
        // The 16-bit subtraction wraps: from 65530 to 4 the step is 10.
        m_CountStep = static_cast<std::uint16_t>(count - m_LastCount);
        m_LastCount = count;
        Evaluate();
    };
    // The order must match m_ConditionValues, which the static_assert checks by size.
    const std::pair<CoreData::ConditionPtr, int> triggers[] = {
        {m_Granular->onCondition, GranularOn},  {m_TPGranular->onCondition, TowPlowGranularOn},
        {m_Prewet->onCondition, PrewetOrSprayBar}, {m_SprayBar, PrewetOrSprayBar},
        {m_TPPrewet->onCondition, TowPlowPrewetOn}, {m_Direct->onCondition, DirectOn},
        {m_TPDirect->onCondition, TowPlowDirectOn}};
    // A condition signals each time one of its items is written, also with the value it
    // had (a store's echo, a setting written again); only a change of its value is a
    // change of the function it stands for.
    static_assert(std::size(triggers) == std::tuple_size<decltype(m_ConditionValues)>::value);
    for (std::size_t i = 0; i < std::size(triggers); ++i) {
        const auto& [condition, which] = triggers[i];
        // Seeds the last value, so a first signal that repeats it is ignored.
        m_ConditionValues[i] = condition->Evaluate();
        // A structured binding cannot be captured by a C++17 lambda, so `which` is copied in by
        // name.
        m_Links.emplace_back(condition->Changed.connect([this, i, which = which](bool value) {
            if (value == m_ConditionValues[i])
                return;
            m_ConditionValues[i] = value;
            OnCondition(which, value);
        }));
    }
    for (auto* group : {&m_Groups[GranularGroup], &m_Groups[DirectGroup], &m_Groups[SprayBarGroup]})
        group->settings->blastDistance->changed = [this, group](CoreData::Datum<double>&, const double&) {
            ComputeDistanceCounts(*group);
        };
    // A cancel acts only while a blast runs.
    m_Cancel->changed = [this](CoreData::Datum<bool>&, const bool& cancel) {
        if (cancel)
            Cancel();
    };
    // Used as a one-shot: it disables itself, and the expiry is read by CheckEnd through Evaluate.
    m_Timer->handler = [this](CoreData::ITimer& timer) {
        m_TimerExpired = true;
        timer.SetEnabled(false);
        Evaluate();
    };
    // Starts a blast at once if the request was already set when the object was built.
    Evaluate();
}

// Removes each handler that calls into this object, so no item or timer reaches it after
// destruction.
BlastSupervisor::~BlastSupervisor()
{
    m_Timer->handler = nullptr;
    m_Links.clear();
    for (const auto& item : {m_Standby, m_Cancel})
        item->changed = nullptr;
    m_Request->changed = nullptr;
    m_PulsesPerKm->changed = nullptr;
    m_JumpStart->changed = nullptr;
    for (auto& group : m_Groups)
        group.settings->blastDistance->changed = nullptr;
}

// False for a name that is not a control-state item. For a known one, true only when StateRun
// keeps the state, that is when its controller knows it.
bool BlastSupervisor::GivesBackState(const std::string& item, int state)
{
    for (const ControlStateItem& known : ControlStates)
        if (item == known.name)
            return StateRun(known, state) == state;
    return false;
}

// Nothing to do only when the row is empty and "BlastActiveState" is false. Set points always come
// back from the row; control states only when the active state outlived the run. Example: a saved
// "GranularSet_percent" of 150 is written as 100 and logged as "GranularSet_percent 150 as 100". A
// name missing from the row is written as run(0.0), which is 0 or off.
void BlastSupervisor::GiveBackUnendedBlast()
{
    const CoreData::MaterialMap saved = m_Saved->Read();
    // Still true: the data store outlived the run, and holds the blast's control states.
    const bool storeOutlivedTheRun = m_ActiveState->Read();
    if (saved.empty() && !storeOutlivedTheRun)
        return;
    // Every item gets what the controllers run for its saved value, none keeps the
    // blast's: a value they run otherwise (a row written by another hand or by an
    // earlier release) as they run it, and an item whose value was not saved nothing
    // (0, off); both are said.
    std::string givenBack;
    std::string asRun;
    std::string unsaved;
    // Generic, so the double-returning RateRun, the int-returning PercentRun and the StateRun
    // lambda all fit.
    const auto giveBack = [&](const std::string& name, const auto& run, const auto& write) {
        const auto value = saved.find(name);
        if (value == saved.end()) {
            write(run(0.0));
            unsaved += (unsaved.empty() ? "" : ", ") + name;
            return;
        }
        const double runs = run(value->second);
        write(runs);
        Append(runs == value->second ? givenBack : asRun, name, value->second, runs);
    };
    for (const auto& [info, names] : WithSetPointNames(m_Granular.get(), m_Prewet.get(), m_Direct.get())) {
        // Copied by name, since structured bindings cannot be captured.
        giveBack(names.percent, PercentRun, [info = info](double value) { info->setPercent->Write(static_cast<int>(value)); });
        giveBack(names.rate, RateRun, [info = info](double value) { info->setRate->Write(value); });
    }
    // Index i pairs each item name with its info, as ControlStates and AllInfos share one order.
    if (storeOutlivedTheRun) {
        const std::vector<SimpleControllerInfo*> infos = AllInfos();
        for (std::size_t i = 0; i < infos.size(); ++i)
            giveBack(
                ControlStates[i].name, [&item = ControlStates[i]](double value) { return StateRun(item, value); },
                [info = infos[i]](double value) { info->controlState->Write(static_cast<ControlState>(static_cast<int>(value))); });
    }
    // Cleared so that the next construction does not give the same blast back again.
    m_Saved->Write(CoreData::MaterialMap());
    m_ActiveState->Write(false);
    std::string text = givenBack.empty() ? "none" : givenBack;
    if (!asRun.empty())
        text += "; as the controllers run them: " + asRun;
    if (!unsaved.empty())
        text += "; not saved, set to nothing (0, off): " + unsaved;
    kit::Log::Warning("Blast: the last run ended during a blast without its end; the values the blast saved are back "
                      "before anything meters: " +
                      text);
}

// Before the saved values are written out, each one is replaced by what its controller runs, so
// the end gives back exactly that. Example: a saved control state the controller does not know
// becomes off; a saved rate outside the range becomes the nearest held value. Only changed values
// are logged.
void BlastSupervisor::SaveAsRun()
{
    std::string changed;
    const std::vector<SimpleControllerInfo*> infos = AllInfos();
    for (std::size_t i = 0; i < infos.size(); ++i) {
        const int run = StateRun(ControlStates[i], infos[i]->savedControlState);
        if (run != infos[i]->savedControlState)
            Append(changed, ControlStates[i].name, infos[i]->savedControlState, run);
        infos[i]->savedControlState = run;
    }
    for (const auto& [info, names] : WithSetPointNames(m_Granular.get(), m_Prewet.get(), m_Direct.get())) {
        const int percent = PercentRun(info->savedPercent);
        if (percent != info->savedPercent)
            Append(changed, names.percent, info->savedPercent, percent);
        info->savedPercent = percent;
        const double rate = RateRun(info->savedRate);
        if (rate != info->savedRate)
            Append(changed, names.rate, info->savedRate, rate);
        info->savedRate = rate;
    }
    if (!changed.empty())
        kit::Log::Warning("Blast: saved as the controllers run them, and so given back at its end: " + changed);
}

// The nine control states and six set points, under the same names that GiveBackUnendedBlast reads
// back.
CoreData::MaterialMap BlastSupervisor::Saved()
{
    CoreData::MaterialMap saved;
    const std::vector<SimpleControllerInfo*> infos = AllInfos();
    for (std::size_t i = 0; i < infos.size(); ++i)
        saved[ControlStates[i].name] = infos[i]->savedControlState;
    for (const auto& [info, names] : WithSetPointNames(m_Granular.get(), m_Prewet.get(), m_Direct.get())) {
        saved[names.percent] = info->savedPercent;
        saved[names.rate] = info->savedRate;
    }
    return saved;
}

// The store row is written only when the map differs from the one last written.
void BlastSupervisor::KeepSaved()
{
    SaveAsRun();
    CoreData::MaterialMap saved = Saved();
    if (saved == m_KeptSaved)
        return;
    m_Saved->Write(saved);
    m_KeptSaved = std::move(saved);
}

std::vector<SimpleControllerInfo*> BlastSupervisor::AllInfos()
{
    return {m_Granular.get(), m_CrossAuger.get(), m_Spinner.get(), m_Prewet.get(), m_TPGranular.get(),
            m_TPSpinner.get(),  m_TPPrewet.get(),   m_Direct.get(),  m_TPDirect.get()};
}

// Example: a distance of 250 with 4000 pulses per km gives trunc(250 × 4000 / 1000) = 1000 counts.
// NaN also fails the > 0 test and gives 0.
void BlastSupervisor::ComputeDistanceCounts(Group& group)
{
    // In double, then clamped: a negative distance is none, a huge one the longest.
    const double counts = std::trunc(group.settings->blastDistance->Read() * m_CachedPulsesPerKm / 1000.0);
    if (!(counts > 0.0))
        group.distanceCounts = 0;
    else if (counts >= std::numeric_limits<std::int32_t>::max())
        group.distanceCounts = std::numeric_limits<std::int32_t>::max();
    else
        group.distanceCounts = static_cast<std::int32_t>(counts);
}

// Ignored unless a blast is active; it stops the timer and zeroes the counts, so EndBlast restores
// at once.
void BlastSupervisor::Cancel()
{
    if (!m_Active)
        return;
    m_Timer->SetEnabled(false);
    m_RemainingCounts = 0;
    EndBlast();
}

// m_RunEnded keeps Evaluate from starting another blast afterwards, even while requested.
void BlastSupervisor::EndOfRun()
{
    m_RunEnded = true;
    Cancel();
}

// Inactive: start if requested. Active and requested: hold. The first evaluation after the request
// falls arms the end; later ones subtract the last count step, floored at 0. Example: 100
// remaining and a step of 30 leave 70; a step of 120 leaves 0, and CheckEnd ends the blast in
// distance mode.
void BlastSupervisor::Evaluate()
{
    if (!m_Active) {
        if (m_Requested && !m_RunEnded)
            StartBlast();
        return;
    }
    if (m_Requested)
        return;
    if (m_EndPending) {
        ArmEnd();
        CheckEnd();
        return;
    }
    m_RemainingCounts = m_RemainingCounts > m_CountStep ? m_RemainingCounts - m_CountStep : 0;
    CheckEnd();
}

// The dependent controllers turn on only while their own conditions hold. Prewet does so only
// without the spray bar, which StartBlast and OnCondition handle instead.
void BlastSupervisor::SwitchGranularSetOn()
{
    m_Granular->controlState->Write(static_cast<ControlState>(On));
    if (m_Spinner->onCondition->Evaluate())
        m_Spinner->controlState->Write(static_cast<ControlState>(On));
    if (m_CrossAuger->onCondition->Evaluate())
        m_CrossAuger->controlState->Write(static_cast<ControlState>(On));
    if (m_Prewet->onCondition->Evaluate() && !m_SprayBar->Evaluate())
        m_Prewet->controlState->Write(static_cast<ControlState>(On));
}

void BlastSupervisor::SwitchTowPlowGranularOn()
{
    m_TPGranular->controlState->Write(static_cast<ControlState>(On));
    if (m_TPSpinner->onCondition->Evaluate())
        m_TPSpinner->controlState->Write(static_cast<ControlState>(On));
    if (m_TPPrewet->onCondition->Evaluate())
        m_TPPrewet->controlState->Write(static_cast<ControlState>(On));
}

// The order matters: the saved values reach the store before the blast writes any value of its
// own.
void BlastSupervisor::StartBlast()
{
    // Every value the end gives back is saved, and in the store, before the blast writes
    // any of its own: a run that ends before the blast's end leaves them there.
    for (SimpleControllerInfo* info : AllInfos())
        info->Save();
    KeepSaved();
    if (m_Granular->onCondition->Evaluate())
        SwitchGranularSetOn();
    if (m_Prewet->onCondition->Evaluate() && m_SprayBar->Evaluate())
        m_Prewet->controlState->Write(static_cast<ControlState>(On));
    if (m_TPGranular->onCondition->Evaluate())
        SwitchTowPlowGranularOn();
    // The set points are written whether or not the controller was switched on.
    m_Granular->setPercent->Write(100);
    m_Granular->setRate->Write(m_Granular->blastRate->Read());
    m_Prewet->setPercent->Write(100);
    m_Prewet->setRate->Write(m_Prewet->blastRate->Read());

    if (m_Direct->onCondition->Evaluate())
        m_Direct->controlState->Write(static_cast<ControlState>(On));
    if (m_TPDirect->onCondition->Evaluate())
        m_TPDirect->controlState->Write(static_cast<ControlState>(On));
    m_Direct->setPercent->Write(100);
    m_Direct->setRate->Write(m_Direct->blastRate->Read());

    // The start of the first time interval that AddElapsedTime books.
    m_IntervalStart = m_Clock->Now();
    m_Active = true;
    m_ActiveState->Write(true);
}

// Priority is granular (main or tow plough), then spray bar, then direct. With none of them,
// CheckEnd ends the blast at once.
BlastSupervisor::Group* BlastSupervisor::LeadingGroup()
{
    if (m_Granular->onCondition->Evaluate() || m_TPGranular->onCondition->Evaluate())
        return &m_Groups[GranularGroup];
    if (m_SprayBar->Evaluate())
        return &m_Groups[SprayBarGroup];
    if (m_Direct->onCondition->Evaluate() || m_TPDirect->onCondition->Evaluate())
        return &m_Groups[DirectGroup];
    return nullptr;
}

// Time mode: blastTime in seconds, so 30 arms a 30000 ms timer; 0 or less counts as already
// expired. Distance mode: a Manual loop arms 0 counts, which ends the blast at the next check.
void BlastSupervisor::ArmEnd()
{
    m_EndPending = false;
    Group* group = LeadingGroup();
    if (!group)
        return;
    if (group->settings->blastMode->Read() == BlastMode_Time) {
        // Seconds to milliseconds in 64 bits, clamped to what the timer takes.
        const std::int64_t ms = static_cast<std::int64_t>(group->settings->blastTime->Read()) * 1000;
        if (ms > 0) {
            m_Timer->SetInterval(static_cast<int>(std::min<std::int64_t>(ms, std::numeric_limits<int>::max())));
            m_Timer->SetEnabled(true);
            m_TimerExpired = false;
        } else {
            m_TimerExpired = true;
        }
        return;
    }
    m_RemainingCounts = group->settings->mode->Read() == LoopMode_Manual ? 0 : group->distanceCounts;
}

// The blast mode is read again here, so it may differ from the one ArmEnd armed for.
void BlastSupervisor::CheckEnd()
{
    Group* group = LeadingGroup();
    if (!group || (group->settings->blastMode->Read() == BlastMode_Time ? m_TimerExpired : m_RemainingCounts == 0))
        EndBlast();
}

// Restores before the time is booked, then clears both the row and the kept copy, so the next
// KeepSaved writes again.
void BlastSupervisor::EndBlast()
{
    for (SimpleControllerInfo* info : AllInfos())
        info->Restore();
    AddElapsedTime();
    m_Active = false;
    m_ActiveState->Write(false);
    // Given back: nothing is left for a later start to give back.
    m_Saved->Write(CoreData::MaterialMap());
    m_KeptSaved.clear();
}

// While a blast runs, a function that turns on is set to on, and its state is kept as the one to
// give back unless in standby. A function that turns off is turned off. The time so far is then
// booked under the old combination before SelectAccumulators picks the new one, so that order must
// stay.
void BlastSupervisor::OnCondition(int which, bool value)
{
    if (m_Active) {
        const bool standby = m_Standby->Read();
        auto follow = [standby](SimpleControllerInfo& info, bool on) {
            if (!on) {
                info.TurnOff();
                return;
            }
            info.controlState->Write(static_cast<ControlState>(On));
            if (!standby)
                info.SaveControlState();
        };
        switch (which) {
        case GranularOn:
            if (value) {
                SwitchGranularSetOn();
                if (!standby)
                    for (SimpleControllerInfo* info : {static_cast<SimpleControllerInfo*>(m_Granular.get()),
                                                       m_CrossAuger.get(), m_Spinner.get()})
                        info->SaveControlState();
            } else {
                for (SimpleControllerInfo* info :
                     {static_cast<SimpleControllerInfo*>(m_Granular.get()), m_CrossAuger.get(), m_Spinner.get()})
                    info->TurnOff();
            }
            break;
        case TowPlowGranularOn:
            if (value) {
                SwitchTowPlowGranularOn();
                if (!standby) {
                    m_TPGranular->SaveControlState();
                    m_TPSpinner->SaveControlState();
                }
            } else {
                m_TPGranular->TurnOff();
                m_TPSpinner->TurnOff();
            }
            break;
        case PrewetOrSprayBar:
            // Both conditions are read afresh, because `value` may come from either one.
            follow(*m_Prewet,
                   m_Prewet->onCondition->Evaluate() && (m_Granular->onCondition->Evaluate() || m_SprayBar->Evaluate()));
            break;
        case TowPlowPrewetOn:
            follow(*m_TPPrewet, value);
            break;
        case DirectOn:
            follow(*m_Direct, value);
            break;
        case TowPlowDirectOn:
            follow(*m_TPDirect, value);
            break;
        default:
            break;
        }
        KeepSaved();
        AddElapsedTime();
    }
    SelectAccumulators();
}

// Entering standby clears what each info saved; leaving it takes the current control states as the
// ones to give back.
void BlastSupervisor::OnStandby(bool standby)
{
    if (!m_Active)
        return;
    for (SimpleControllerInfo* info : AllInfos()) {
        if (standby)
            info->ClearSaved();
        else
            info->savedControlState = info->controlState->Read();
    }
    KeepSaved();
}

// The same interval goes to the main and to the tow-plough accumulator. When both select one
// combination, it is added twice, for example 3 s as 6 s.
void BlastSupervisor::AddElapsedTime()
{
    const timespec now = m_Clock->Now();
    const timespec interval = now - m_IntervalStart;
    for (Accumulator selection : {m_MainSelection, m_TowPlowSelection})
        if (selection != None)
            m_Accumulators[selection] = m_Accumulators[selection] + interval;
    m_IntervalStart = now;
}

// Spray bar alone, with neither granular nor direct, is booked as GranularPrewet, which PeekRecord
// reports as direct while the spray bar is active.
void BlastSupervisor::SelectAccumulators()
{
    const bool g = m_Granular->onCondition->Evaluate(), d = m_Direct->onCondition->Evaluate();
    const bool p = m_Prewet->onCondition->Evaluate(), s = m_SprayBar->Evaluate();
    const bool withPrewet = p && !s;
    if (g)
        m_MainSelection = d ? (withPrewet ? GranularPrewetDirect : GranularDirect) : (withPrewet ? GranularPrewet : GranularOnly);
    else if (d)
        m_MainSelection = DirectOnly;
    else
        m_MainSelection = s ? GranularPrewet : None;

    const bool tg = m_TPGranular->onCondition->Evaluate(), td = m_TPDirect->onCondition->Evaluate();
    const bool tp = m_TPPrewet->onCondition->Evaluate();
    if (tg)
        m_TowPlowSelection = td ? (tp ? GranularPrewetDirect : GranularDirect) : (tp ? GranularPrewet : GranularOnly);
    else
        m_TowPlowSelection = td ? DirectOnly : None;
}

// Each record carries the time since the previous record, because the accumulators are zeroed
// after the copy.
void BlastSupervisor::FillRecord(CoreData::DataLoggingSystemState& record)
{
    if (m_Active)
        AddElapsedTime();
    PeekRecord(record);
    for (auto& accumulator : m_Accumulators)
        accumulator = {0, 0};
}

// The times of a blast under way as far as they were added up.
void BlastSupervisor::PeekRecord(CoreData::DataLoggingSystemState& record) const
{
    // With the spray bar active only two fields are written; the others keep what the record held.
    if (m_SprayBarActive->Read()) {
        // The spray bar's prewet is booked as direct application.
        record.delta_direct_feedback.blast_time_ts = m_Accumulators[GranularPrewet];
        record.delta_granular_feedback.blast_time_ts = m_Accumulators[GranularOnly];
    } else {
        record.delta_granular_prewet_feedback.blast_time_ts = m_Accumulators[GranularPrewet];
        record.delta_granular_prewet_direct_feedback.blast_time_ts = m_Accumulators[GranularPrewetDirect];
        record.delta_direct_feedback.blast_time_ts = m_Accumulators[DirectOnly];
        record.delta_granular_direct_feedback.blast_time_ts = m_Accumulators[GranularDirect];
        record.delta_granular_feedback.blast_time_ts = m_Accumulators[GranularOnly];
    }
}
