#pragma once

#include "behaviours/joysticks/EnableHooks.h"
#include "behaviours/joysticks/JoystickBase.h"
#include "behaviours/joysticks/JoystickFunctionInterface.h"
#include "CoreData/Datum.h"
#include "CoreData/FileCommand.h"
#include "CoreData/ITimer.h"
#include "CoreData/VarkstellFunctionSetting.h"
#include "CoreData/VarkstellInfoDatum.h"
#include "CoreData/WriteCachedDatum.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Varkstell {

// The two-axis joystick of the Varkstell controller, "Varkstell<module>_JS1": the
// first axis reads "_JS1_1" (left/right), the second "_JS1_2" (backward/forward).
//
// The live function (or combo, or panic) is chosen by the enable inputs. Switching is
// allowed while the stick is centred, during 250 ms after it leaves centre, or at any
// time while "VarkstellOffCenterSwitching" is not 0. Type 0 is momentary: it ends
// when its enable goes off with the stick centred (else when the stick next centres),
// and the last latching function (type 1) comes back. With a trigger attached
// (AddInterlock), a function whose interlock flag is set receives zeros until the
// trigger is pulled, and keeps the stick for "VarkstellInterlockTime" seconds after
// it is released with the stick centred.
//
// Flags and types come from the byte-block lists "VarkstellFunctionData",
// "VarkstellComboData" and "VarkstellPanicData", one record per function number 0 and
// up, per combo and panic number 1 and up. The joystick keeps them complete: a list
// of another length is answered by writing one of its own length that keeps the
// records read, and is applied when that write comes back.
//
// "ActiveJoystickFunction" carries (1, "") while nothing is live, else (2, name), or
// (1, name) while the live function waits for the trigger.
class Joystick : public JoystickBase {
public:
    // Any type but "Dual" is reported and handled as "Dual". defaultNumber: 0 starts
    // with the main function, n with combo n, provided its type is not 0.
    Joystick(const std::string& type, std::uint8_t moduleNumber, std::uint8_t defaultNumber);
    ~Joystick() override;

    void Accept(BehaviorVisitor& visitor) override;
    // The trigger; a later call replaces the earlier input.
    void AddInterlock(const std::string& name, bool local) override;
    std::shared_ptr<JoystickFunctionInterface> GetCombo(std::uint8_t number) override;
    std::shared_ptr<JoystickFunctionInterface> GetFunction(std::uint8_t number) override;
    std::shared_ptr<JoystickFunctionInterface> GetPanic(std::uint8_t number) override;
    // Completes and applies the settings lists, follows the interlock time and
    // starts the start function.
    void Initialize() override;

    void OnAxisChanged();
    void OnCentredChanged(bool centredNow);
    void OnWindowTimeout();
    void OnInterlockChanged(bool value);
    void OnInterlockTimeout();
    void OnInterlockTimeChanged(int seconds);
    void OnFunctionEnableChanged(const std::shared_ptr<JoystickFunctionInterface>& object, bool enabled);
    void OnFunctionDataChanged();
    void OnComboDataChanged();
    void OnPanicDataChanged();

private:
    using Settings = std::vector<VarkstellFunctionSetting>;
    using Table = std::map<unsigned, std::shared_ptr<JoystickFunctionInterface>>;

    // One settings list: its item, the joystick's own records, and the object that
    // record i configures.
    struct SettingsList {
        std::shared_ptr<VarkstellInfoDatum> item;
        Settings own;
        std::function<std::shared_ptr<JoystickFunctionInterface>(std::size_t)> objectOf;
    };

    void ApplyAxes();
    void PublishActiveFunction();
    void Refresh();
    void ReleaseOnCentre();
    // By value: the argument may be the member that the call changes.
    void Activate(std::shared_ptr<JoystickFunctionInterface> object);
    void Deactivate(std::shared_ptr<JoystickFunctionInterface> object, bool reactivate);
    void CheckLatched();
    void OnSettingsChanged(SettingsList& list);
    void PublishMergedSettings(SettingsList& list);
    bool WaitsForTrigger(JoystickFunctionInterface& object);
    bool OffCentreSwitching();
    // Passes an object's enable changes to OnFunctionEnableChanged.
    EnableHandler EnableHook();
    // At least that many records of (false, 0) in the own list.
    static void Extend(SettingsList& list, std::size_t records);

    bool interlockSatisfied = false;
    bool interlockConfigured = false;
    bool switchingWindow = false;
    int interlockTime = 0;
    SettingsList functionSettings;
    SettingsList comboSettings;
    SettingsList panicSettings;
    std::shared_ptr<CoreData::Datum<bool>> interlockInput;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> centred;
    std::shared_ptr<CoreData::Datum<int>> offCentreSwitchingItem;
    std::shared_ptr<CoreData::Datum<int>> interlockTimeItem;
    std::shared_ptr<CoreData::WriteCachedDatum<CoreData::FileCommand>> activeFunctionItem;
    std::shared_ptr<CoreData::ITimer> interlockTimer;
    std::shared_ptr<CoreData::ITimer> windowTimer;
    std::shared_ptr<JoystickFunctionInterface> active;
    std::shared_ptr<JoystickFunctionInterface> latched;
    Table combos;
    Table functions;
    Table panics;
    const std::uint8_t defaultNumber;
};

} // namespace Varkstell
