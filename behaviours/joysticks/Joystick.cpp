/*
 * Turns a TZLR or TZLS joystick's raw readings into four direction values through two axes and
 * hands them to one target at a time. Functions and combos are made on first request. Their enable
 * changes and every axis change re-run UpdateActiveFunction, which sets noneActive for
 * UpdateIndicators to turn into the LED and activity outputs. Initialize makes the first choice.
 */
#include "behaviours/joysticks/Joystick.h"

#include "behaviours/BehaviorVisitor.h"
#include "behaviours/joysticks/JoystickItemNames.h"
#include "behaviours/joysticks/Panic.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "kit/Log.h"

#include <algorithm>

namespace {

// Combo number minus one, as a byte: combo 1 gets key 0 and sorts first, while combo 0 wraps to
// key 255 and sorts last in the map.
unsigned ComboKey(std::uint8_t number)
{
    return static_cast<std::uint8_t>(number - 1);
}

} // namespace

Joystick::Joystick(const std::string& name, const std::string& type, const std::string& partName,
                   std::uint8_t moduleNumber, std::uint8_t joystickNumber, std::uint8_t defaultNumber)
    : JoystickBase(partName, moduleNumber, joystickNumber),
      ledOffItem(CoreData::WriteCachedDatum<bool>::GetLocal(name + "DisableLED")),
      winkingItem(CoreData::LocalFactory::GetDatum<bool>(WinkingDatumName(name), false)),
      activePercentItem(CoreData::WriteCachedDatum<unsigned char>::GetLocal(ActivePercentDatumName(name))),
      normalizationItem(CoreData::Factory::latest()->Get<bool>("JoystickNormalizationModeActive")),
      defaultNumber(defaultNumber)
{
    CreateAxes(name, type);
    // Winking and normalisation change only the indicators, not the choice of target.
    winkingItem->changed = [this](CoreData::Datum<bool>&, const bool&) { UpdateIndicators(); };
    normalizationItem->changed = [this](CoreData::Datum<bool>&, const bool&) { UpdateIndicators(); };
    firstAxis->Changed = [this] { UpdateActiveFunction(); };
    secondAxis->Changed = [this] { UpdateActiveFunction(); };
}

Joystick::~Joystick()
{
    // Functions and combos may outlive the joystick in other hands.
    for (const auto& [number, function] : functions) {
        function->EnableChanged = nullptr;
        function->StateChanged = nullptr;
    }
    for (const auto& [key, combo] : combos) {
        combo->EnableChanged = nullptr;
        combo->StateChanged = nullptr;
    }
}

void Joystick::CreateAxes(const std::string& name, const std::string& type)
{
    // A missing axis reads a private holder that stays 0; it still recomputes on the
    // E-stop, I/O enable and normalisation items.
    auto reading = [&](bool present, const std::string& itemName) -> std::shared_ptr<CoreData::Datum<int>> {
        if (present)
            return CoreData::LocalFactory::GetDatum<int>(itemName, false);
        return CoreData::DiscreteDatum<int>::Create();
    };
    // Type names are compared exactly, so "fb" or "dual" counts as any other type and leaves both
    // axes centred.
    const bool fb = type == "FB";
    const bool lr = type == "LR";
    const bool dual = type == "Dual";
    const std::string first = IndexedDatumName(name, 1);
    const std::string second = IndexedDatumName(name, 2);
    firstAxis = std::make_shared<Axis>(reading(lr || dual, first), leftValue, rightValue);
    secondAxis = std::make_shared<Axis>(reading(fb || dual, fb ? first : second), backwardValue, forwardValue);
}

void Joystick::Accept(BehaviorVisitor& visitor)
{
    visitor.VisitJoystick(*this);
}

void Joystick::AddInterlock(const std::string&, bool)
{
    kit::Log::Error("TZLR / TZLS joystick add interlock not supported!");
}

std::shared_ptr<JoystickFunctionInterface> Joystick::GetFunction(std::uint8_t number)
{
    auto& function = functions[number];
    if (!function) {
        const std::string baseName =
            partName + std::to_string(moduleNumber) + "_JS" + std::to_string(joystickNumber);
        // E.g. part "TZLR", module 2, joystick 1 gives base "TZLR2_JS1". With a default combo
        // configured, every function starts disabled, the main one included.
        function = std::make_shared<JoystickFunction>(baseName, number, defaultNumber != 0);
        // Enable changes re-run the choice of target, and state changes only refresh the
        // indicators. Later calls return the same object.
        function->EnableChanged = [this](bool) { UpdateActiveFunction(); };
        function->StateChanged = [this] { UpdateIndicators(); };
    }
    return function;
}

std::shared_ptr<JoystickFunctionInterface> Joystick::GetCombo(std::uint8_t number)
{
    auto& combo = combos[ComboKey(number)];
    if (!combo) {
        combo = std::make_shared<Combo>(number);
        combo->EnableChanged = [this](bool) { UpdateActiveFunction(); };
        combo->StateChanged = [this] { UpdateIndicators(); };
    }
    return combo;
}

std::shared_ptr<JoystickFunctionInterface> Joystick::GetPanic(std::uint8_t)
{
    kit::Log::Error("TZLR / TZLS joysticks do not support panic functions!");
    // Each call returns a fresh object that is kept nowhere, so configuring it has no effect.
    return std::make_shared<Panic>();
}

void Joystick::Initialize()
{
    // The axes write nothing on construction, so this first pass gives the functions their initial
    // values and the indicators their first state.
    UpdateActiveFunction();
}

void Joystick::UpdateActiveFunction()
{
    if (ApplyEnabledCombo())
        return;

    if (defaultNumber != 0) {
        const auto combo = combos.find(ComboKey(defaultNumber));
        if (combo != combos.end()) {
            DriveCombo(*combo->second);
            return;
        }
    }

    // Only a creator that skipped the main function gets here without one: nothing is
    // driven rather than the program ended from inside an axis change.
    const auto main = functions.find(0);
    if (main == functions.end()) {
        noneActive = true;
        UpdateIndicators();
        return;
    }

    // A configured default combo that was never created leaves the functions' values untouched;
    // only the indicator state follows the main function's enable.
    if (defaultNumber != 0) {
        noneActive = !main->second->IsEnabled();
        UpdateIndicators();
        return;
    }

    const int forward = forwardValue->Read();
    const int backward = backwardValue->Read();
    const int left = leftValue->Read();
    const int right = rightValue->Read();

    bool alternateDriven = false;
    // The map runs in ascending number, so the lowest-numbered enabled alternate takes the stick.
    // E.g. with 1 disabled and 2 and 3 enabled, 2 is driven and 1 and 3 get zeros.
    for (const auto& [number, function] : functions) {
        if (number == 0)
            continue;
        if (!alternateDriven && function->IsEnabled()) {
            function->SetValues(forward, backward, left, right, 0, 0);
            alternateDriven = true;
        } else {
            function->SetValues(0, 0, 0, 0, 0, 0);
        }
    }

    JoystickFunction& mainFunction = *main->second;
    // Main gets zeros whenever an alternate has the stick, so this branch drives at most one
    // function.
    if (alternateDriven) {
        mainFunction.SetValues(0, 0, 0, 0, 0, 0);
        noneActive = false;
    } else if (mainFunction.IsEnabled()) {
        mainFunction.SetValues(forward, backward, left, right, 0, 0);
        noneActive = false;
    } else {
        mainFunction.SetValues(0, 0, 0, 0, 0, 0);
        noneActive = true;
    }
    UpdateIndicators();
}

bool Joystick::ApplyEnabledCombo()
{
    for (const auto& [key, combo] : combos) {
        if (combo->IsEnabled()) {
            DriveCombo(*combo);
            return true;
        }
    }
    return false;
}

void Joystick::DriveCombo(Combo& combo)
{
    // The two twist values are zero. Non-members are zeroed only after the combo has its values.
    combo.SetValues(forwardValue->Read(), backwardValue->Read(), leftValue->Read(), rightValue->Read(), 0, 0);
    ClearFunctionsNotIn(combo.Members());
    noneActive = false;
    UpdateIndicators();
}

void Joystick::ClearFunctionsNotIn(const std::list<std::shared_ptr<JoystickFunctionInterface>>& members)
{
    for (const auto& [number, function] : functions) {
        const std::uint8_t own = function->GetNumber();
        // Membership is judged by number, not identity: a function counts as a member when any
        // member reports the same number.
        const bool member = std::any_of(members.begin(), members.end(),
                                        [own](const auto& candidate) { return candidate->GetNumber() == own; });
        if (!member)
            function->SetValues(0, 0, 0, 0, 0, 0);
    }
}

void Joystick::UpdateIndicators()
{
    ledOffItem->Write(noneActive && !normalizationItem->Read());
    int level = 0;
    // Only functions count here; combos add nothing. A float sets bit 7 of a function's level, so
    // e.g. 0x80|10 (138) beats a plain 40 in this max.
    for (const auto& [number, function] : functions)
        level = std::max(level, function->ActivityLevel());
    if (winkingItem->Read())
        level |= 0x80;
    activePercentItem->Write(static_cast<unsigned char>(level));
}
