#pragma once

#include "behaviours/joysticks/Combo.h"
#include "behaviours/joysticks/JoystickBase.h"
#include "behaviours/joysticks/JoystickFunction.h"
#include "CoreData/Datum.h"
#include "CoreData/WriteCachedDatum.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

// The joystick of a TZLR (multi-function) or TZLS (single-function) joystick module.
// Its type decides which raw readings drive it: "FB" reads "<name>_1" forward and
// backward, "LR" reads "<name>_1" left and right, "Dual" reads "<name>_1" left and right
// and "<name>_2" forward and backward; any other type stays centred.
//
// On every change of a reading, of a function's or combo's enable, it chooses what the
// stick drives: the first enabled combo; else the default combo; else the first enabled
// alternate function; else the main function when enabled. Everything else receives
// zeros. It shows the choice on the module through "<name>DisableLED" (nothing is
// active) and "<name>_ActivePercent" (the largest function activity, bit 7 while
// winking).
class Joystick : public JoystickBase {
public:
    // name: "TZLR<module>_JS<joystick>". defaultNumber: the combo driven while no combo
    // is enabled; 0 for none.
    Joystick(const std::string& name, const std::string& type, const std::string& partName, std::uint8_t moduleNumber,
             std::uint8_t joystickNumber, std::uint8_t defaultNumber);
    ~Joystick() override;

    void Accept(BehaviorVisitor& visitor) override;
    // Not supported: logs.
    void AddInterlock(const std::string& name, bool local) override;
    std::shared_ptr<JoystickFunctionInterface> GetCombo(std::uint8_t number) override;
    std::shared_ptr<JoystickFunctionInterface> GetFunction(std::uint8_t number) override;
    // Not supported: logs and returns a new panic that nothing drives.
    std::shared_ptr<JoystickFunctionInterface> GetPanic(std::uint8_t number) override;
    void Initialize() override;

    void UpdateActiveFunction();
    void UpdateIndicators();
    // Six zeros to every function whose number no member of the list has.
    void ClearFunctionsNotIn(const std::list<std::shared_ptr<JoystickFunctionInterface>>& members);
    void CreateAxes(const std::string& name, const std::string& type);

private:
    // Drives the combo and zeroes the functions outside it.
    void DriveCombo(Combo& combo);
    // Drives the first enabled combo; false when none is.
    bool ApplyEnabledCombo();

    bool noneActive = true;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> ledOffItem;
    std::shared_ptr<CoreData::Datum<bool>> winkingItem;
    std::shared_ptr<CoreData::WriteCachedDatum<unsigned char>> activePercentItem;
    std::shared_ptr<CoreData::Datum<bool>> normalizationItem;
    std::map<int, std::shared_ptr<JoystickFunction>> functions;
    // Keyed by the combo number minus one, modulo 256.
    std::map<unsigned, std::shared_ptr<Combo>> combos;
    const std::uint8_t defaultNumber;
};
