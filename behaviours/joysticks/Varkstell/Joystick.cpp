/*
 * Runs the Varkstell dual joystick. Two axes give the four stick directions, and a centred flag
 * follows whether all four are zero. A 250 ms window opens at centre and closes after the stick
 * leaves it. A trigger with a configurable hold time, counted by a second timer after release at
 * centre, decides whether a gated live layer gets stick values or zeros. Three byte-block settings
 * lists set each layer's interlock flag and type, and the enable hooks switch between momentary
 * and latched layers.
 */
#include "behaviours/joysticks/Varkstell/Joystick.h"

#include "behaviours/BehaviorVisitor.h"
#include "behaviours/InputBinding.h"
#include "behaviours/joysticks/Combo.h"
#include "behaviours/joysticks/EnableHooks.h"
#include "behaviours/joysticks/Panic.h"
#include "behaviours/joysticks/Varkstell/JoystickFunction.h"
#include "CoreData/ByteBlock.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"
#include "kit/Log.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace Varkstell {

namespace {

constexpr int MinimumInterlockMilliseconds = 1000;
constexpr int SwitchingWindowMilliseconds = 250;

// Combos and panics are kept under their number minus one, modulo 256.
unsigned KeyOf(std::uint8_t number)
{
    // E.g. combo 1 is stored under key 0, and combo 0 wraps to key 255.
    return static_cast<std::uint8_t>(number - 1);
}

// Seconds from the display as a timer interval: at least a second, at most what the
// timer holds.
int InterlockInterval(int seconds)
{
    // The product is computed in 64 bits so a large setting cannot overflow. E.g. 0 or negative
    // seconds give 1000 ms, and 3 seconds give 3000 ms.
    const std::int64_t milliseconds = static_cast<std::int64_t>(seconds) * 1000;
    return static_cast<int>(std::clamp<std::int64_t>(milliseconds, MinimumInterlockMilliseconds,
                                                     std::numeric_limits<int>::max()));
}

std::shared_ptr<VarkstellInfoDatum> SettingsItem(const std::string& name)
{
    return std::make_shared<VarkstellInfoDatum>(CoreData::Factory::latest()->Get<CoreData::ByteBlock>(name));
}

std::shared_ptr<CoreData::ITimer> StoppedTimer(int milliseconds)
{
    auto timer = CoreData::TimerFactory::Make(milliseconds, false);
    timer->SetEnabled(false);
    return timer;
}

} // namespace

Joystick::Joystick(const std::string& type, std::uint8_t moduleNumber, std::uint8_t defaultNumber)
    : JoystickBase("Varkstell", moduleNumber, 1), defaultNumber(defaultNumber)
{
    auto* factory = CoreData::Factory::latest();
    interlockInput = CoreData::DiscreteDatum<bool>::Create();
    centred = CoreData::WriteCachedDatum<bool>::CreateDiscrete();
    offCentreSwitchingItem = factory->Get<int>("VarkstellOffCenterSwitching");
    interlockTimeItem = factory->Get<int>("VarkstellInterlockTime");
    activeFunctionItem =
        CoreData::WriteCachedDatum<CoreData::FileCommand>::Declare("ActiveJoystickFunction", CoreData::FileCommand{0, ""});
    functionSettings.item = SettingsItem("VarkstellFunctionData");
    comboSettings.item = SettingsItem("VarkstellComboData");
    panicSettings.item = SettingsItem("VarkstellPanicData");
    // Function records map index i to function i. Combo and panic records map index i to number i
    // + 1, so record 0 is combo 1.
    functionSettings.objectOf = [this](std::size_t i) { return GetFunction(static_cast<std::uint8_t>(i)); };
    comboSettings.objectOf = [this](std::size_t i) { return GetCombo(static_cast<std::uint8_t>(i + 1)); };
    panicSettings.objectOf = [this](std::size_t i) { return GetPanic(static_cast<std::uint8_t>(i + 1)); };
    interlockTimer = StoppedTimer(MinimumInterlockMilliseconds);
    windowTimer = StoppedTimer(SwitchingWindowMilliseconds);

    // Only the dual type is handled. Any other type is logged, and the joystick is built the same
    // way.
    if (type != "Dual")
        kit::Log::Error("Varkstell::Joystick - Unsupported type:%s", type.c_str());

    centred->changed = [this](CoreData::Datum<bool>&, const bool& value) { OnCentredChanged(value); };
    interlockTimer->handler = [this](CoreData::ITimer&) { OnInterlockTimeout(); };
    windowTimer->handler = [this](CoreData::ITimer&) { OnWindowTimeout(); };

    OnInterlockChanged(interlockInput->Read());
    OnCentredChanged(centred->Read());

    const std::string name = partName + std::to_string(moduleNumber) + "_JS1";
    firstAxis = std::make_shared<Axis>(CoreData::LocalFactory::GetDatum<int>(name + "_1", false), leftValue, rightValue);
    secondAxis =
        std::make_shared<Axis>(CoreData::LocalFactory::GetDatum<int>(name + "_2", false), backwardValue, forwardValue);
    // No twist axis is read; ApplyAxes always sends 0 for both twist directions.
    firstAxis->Changed = [this] { OnAxisChanged(); };
    secondAxis->Changed = [this] { OnAxisChanged(); };
}

Joystick::~Joystick()
{
    // Functions, combos and panics may outlive the joystick in other hands, and so
    // may the handles of the trigger and the interlock time.
    for (const Table* table : {&functions, &combos, &panics})
        ClearEnableHooks(*table);
    interlockInput->changed = nullptr;
    interlockTimeItem->changed = nullptr;
    for (const auto& timer : {interlockTimer, windowTimer}) {
        timer->SetEnabled(false);
        timer->handler = nullptr;
    }
}

void Joystick::Accept(BehaviorVisitor& visitor)
{
    visitor.VisitJoystick(*this);
}

EnableHandler Joystick::EnableHook()
{
    return [this](const std::shared_ptr<JoystickFunctionInterface>& object, bool enabled) {
        OnFunctionEnableChanged(object, enabled);
    };
}

std::shared_ptr<JoystickFunctionInterface> Joystick::GetFunction(std::uint8_t number)
{
    // Function n needs records 0 to n, so the list grows to n + 1. Combo and panic n need n
    // records, because their numbers start at 1.
    Extend(functionSettings, std::size_t{number} + 1);
    return GetOrCreate(
        functions, unsigned{number},
        [&] {
            return std::make_shared<JoystickFunction>(partName + std::to_string(moduleNumber) + "_JS1", number, false,
                                                      defaultNumber != 0);
        },
        EnableHook());
}

std::shared_ptr<JoystickFunctionInterface> Joystick::GetCombo(std::uint8_t number)
{
    Extend(comboSettings, number);
    return GetOrCreate(combos, KeyOf(number), [&] { return std::make_shared<Combo>(number); }, EnableHook());
}

std::shared_ptr<JoystickFunctionInterface> Joystick::GetPanic(std::uint8_t number)
{
    Extend(panicSettings, number);
    return GetOrCreate(panics, KeyOf(number), [] { return std::make_shared<Panic>(); }, EnableHook());
}

void Joystick::Extend(SettingsList& list, std::size_t records)
{
    if (list.own.size() < records)
        list.own.resize(records);
}

void Joystick::AddInterlock(const std::string& name, bool local)
{
    // Bound first: a trigger that cannot be had leaves the joystick as it was.
    auto input = AcquireInput<bool>(name, local);
    // Once set, the trigger gates every layer whose interlock flag is on.
    interlockConfigured = true;
    // The old input is unhooked before it is dropped, and the new input's present value is applied
    // at once.
    interlockInput->changed = nullptr;
    interlockInput = std::move(input);
    interlockInput->changed = [this](CoreData::Datum<bool>&, const bool& value) { OnInterlockChanged(value); };
    OnInterlockChanged(interlockInput->Read());
}

void Joystick::Initialize()
{
    // The record counts grown by the Get calls so far are merged into the blocks before any
    // handler runs.
    for (SettingsList* list : {&functionSettings, &comboSettings, &panicSettings})
        PublishMergedSettings(*list);

    interlockTimeItem->changed = [this](CoreData::Datum<int>&, const int& seconds) { OnInterlockTimeChanged(seconds); };
    OnInterlockTimeChanged(interlockTimeItem->Read());

    using Handler = void (Joystick::*)();
    const std::pair<SettingsList*, Handler> lists[] = {{&functionSettings, &Joystick::OnFunctionDataChanged},
                                                       {&comboSettings, &Joystick::OnComboDataChanged},
                                                       {&panicSettings, &Joystick::OnPanicDataChanged}};
    for (const auto& [list, handler] : lists) {
        // Each block change reapplies its list, and the handler also runs once now for the present
        // contents.
        list->item->changed = [this, handler = handler](CoreData::Datum<Settings>&, const Settings&) {
            (this->*handler)();
        };
        (this->*handler)();
    }

    std::shared_ptr<JoystickFunctionInterface> start;
    // Default 0 starts on function 0; any other default starts on the combo with that number. A
    // type 0 or missing start leaves nothing live and nothing latched.
    if (defaultNumber == 0 && functions.count(0))
        start = functions.at(0);
    else if (const auto combo = combos.find(KeyOf(defaultNumber)); combo != combos.end())
        start = combo->second;
    latched = start;
    if (start && start->Type() != 0)
        Activate(start);
    else
        latched = nullptr;
}

// The stick

void Joystick::OnAxisChanged()
{
    centred->Write(forwardValue->Read() == 0 && backwardValue->Read() == 0 && leftValue->Read() == 0 &&
                   rightValue->Read() == 0);
    ApplyAxes();
}

void Joystick::OnCentredChanged(bool centredNow)
{
    // Leaving centre starts the window's count-down and stops any running hold time.
    if (!centredNow) {
        windowTimer->SetEnabled(true);
        interlockTimer->SetEnabled(false);
        return;
    }
    switchingWindow = true;
    windowTimer->SetEnabled(false);
    // Centred with the trigger released: the hold time starts, or, when there is no hold time, the
    // trigger drops at once.
    if (!interlockInput->Read()) {
        if (interlockTime > 0) {
            interlockTimer->SetEnabled(true);
        } else if (interlockSatisfied) {
            interlockSatisfied = false;
            Refresh();
        }
    }
    // A momentary layer whose enable went off while off centre is released now.
    ReleaseOnCentre();
}

void Joystick::OnWindowTimeout()
{
    switchingWindow = false;
    windowTimer->SetEnabled(false);
}

void Joystick::ReleaseOnCentre()
{
    if (active && active->Type() == 0 && !active->IsEnabled())
        Deactivate(active, true);
}

// The trigger

void Joystick::OnInterlockChanged(bool value)
{
    // Pressing satisfies the trigger at once and cancels any hold count-down.
    if (value) {
        interlockTimer->SetEnabled(false);
        if (!interlockSatisfied) {
            interlockSatisfied = true;
            Refresh();
        }
    } else if (interlockTime > 0) {
        // Off centre the hold time starts only once the stick is centred again.
        if (centred->Read())
            interlockTimer->SetEnabled(true);
    } else if (interlockSatisfied) {
        interlockSatisfied = false;
        Refresh();
    }
}

void Joystick::OnInterlockTimeout()
{
    interlockTimer->SetEnabled(false);
    // E.g. with a hold time of 3 s, the trigger stays satisfied for 3 s after release at centre;
    // then a gated live layer gets zeros.
    if (interlockSatisfied) {
        interlockSatisfied = false;
        Refresh();
    }
}

void Joystick::OnInterlockTimeChanged(int seconds)
{
    // A zero or negative time still sets a 1000 ms interval, but a time of 0 or less keeps the
    // timer from being started.
    interlockTime = seconds;
    interlockTimer->SetInterval(InterlockInterval(seconds));
}

// The live function

bool Joystick::WaitsForTrigger(JoystickFunctionInterface& object)
{
    // Without a configured trigger, or for a layer with its interlock flag off, stick values
    // always pass.
    return interlockConfigured && object.InterlockEnabled() && !interlockSatisfied;
}

bool Joystick::OffCentreSwitching()
{
    return offCentreSwitchingItem->Read() != 0;
}

void Joystick::ApplyAxes()
{
    if (!active)
        return;
    if (WaitsForTrigger(*active))
        active->SetValues(0, 0, 0, 0, 0, 0);
    else
        active->SetValues(forwardValue->Read(), backwardValue->Read(), leftValue->Read(), rightValue->Read(), 0, 0);
}

void Joystick::PublishActiveFunction()
{
    if (!active) {
        activeFunctionItem->Write(CoreData::FileCommand{1, ""});
        return;
    }
    // Code 1 is written when no layer is live or while the live layer waits for the trigger. Code
    // 2 is written while the named layer gets stick values.
    activeFunctionItem->Write(CoreData::FileCommand{WaitsForTrigger(*active) ? 1 : 2, active->GetName()});
}

void Joystick::Refresh()
{
    if (active && interlockConfigured && active->InterlockEnabled()) {
        ApplyAxes();
        PublishActiveFunction();
    }
}

void Joystick::Activate(std::shared_ptr<JoystickFunctionInterface> object)
{
    if (object == active)
        return;
    if (active)
        Deactivate(active, false);
    active = object;
    // A type 1 layer becomes the latched one, which takes over whenever the live layer is released
    // with reactivate.
    if (object->Type() == 1)
        latched = object;
    ApplyAxes();
    PublishActiveFunction();
}

void Joystick::Deactivate(std::shared_ptr<JoystickFunctionInterface> object, bool reactivate)
{
    if (!object || object != active)
        return;
    active = nullptr;
    object->SetValues(0, 0, 0, 0, 0, 0);
    if (!reactivate)
        return;
    // With reactivate, the latched layer takes over; without a latched layer, code 1 with no name
    // is published.
    if (latched)
        Activate(latched);
    else
        PublishActiveFunction();
}

void Joystick::OnFunctionEnableChanged(const std::shared_ptr<JoystickFunctionInterface>& object, bool enabled)
{
    if (object != active) {
        // Inside the window, or anywhere when off-centre switching is on, a layer that is not live
        // and turns on goes live.
        if (enabled && (switchingWindow || OffCentreSwitching()))
            Activate(object);
        return;
    }
    // A momentary function released off centre stays live until the stick centres.
    if (!enabled && object->Type() == 0 && (centred->Read() || OffCentreSwitching()))
        Deactivate(object, true);
}

void Joystick::CheckLatched()
{
    // Runs after the settings change. A latched layer whose type became 0 stops being latched, and
    // it is released if it is live, centred and disabled.
    if (!latched || latched->Type() != 0)
        return;
    const auto former = latched;
    latched = nullptr;
    if (former == active && centred->Read() && !former->IsEnabled())
        Deactivate(former, true);
}

// The settings lists

void Joystick::OnFunctionDataChanged()
{
    OnSettingsChanged(functionSettings);
}

void Joystick::OnComboDataChanged()
{
    OnSettingsChanged(comboSettings);
}

void Joystick::OnPanicDataChanged()
{
    OnSettingsChanged(panicSettings);
}

void Joystick::OnSettingsChanged(SettingsList& list)
{
    // A block that does not decode reads as the whole records it holds, none for a
    // version this joystick does not know.
    const Settings read = list.item->Read();
    // An empty block while the joystick holds records is replaced by the joystick's own list,
    // whose change then arrives here again.
    if (read.empty() && !list.own.empty()) {
        list.item->Write(list.own);
        return;
    }
    if (read.size() != list.own.size()) {
        // Applied when the completed list comes back as a change of the item.
        PublishMergedSettings(list);
        return;
    }
    // When the counts match, record i sets the interlock flag and type of the layer at index i,
    // creating that layer if needed.
    for (std::size_t i = 0; i < read.size(); ++i) {
        const auto object = list.objectOf(i);
        object->SetInterlockEnabled(read[i].InterlockEnabled);
        object->SetType(read[i].Type);
    }
    CheckLatched();
}

void Joystick::PublishMergedSettings(SettingsList& list)
{
    Settings merged = list.own;
    const Settings read = list.item->Read();
    // E.g. with 3 own records and a block of 5, the first 3 come from the block and 3 are written.
    // With 3 own records and a block of 1, record 0 comes from the block and records 1 and 2 from
    // the own list.
    std::copy_n(read.begin(), std::min(read.size(), merged.size()), merged.begin());
    list.item->Write(merged);
}

} // namespace Varkstell
