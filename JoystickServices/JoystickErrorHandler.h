#pragma once

#include "JoystickServices/JoystickErrorEntry.h"
#include "JoystickServices/JoystickErrorMonitor.h"

#include "CoreData/Datum.h"

#include <memory>
#include <string>
#include <vector>

// Turns the fault flags of one joystick module into the codes the module gets back:
// per joystick "<module>JS<n>ActiveErr" (7 for an integrity or range fault, else 9 for
// an off-centre, push-button or normalisation fault, else 0) and "<module>SystemActiveErr"
// (15 while "<module>TransErr" is 1). While "JoystickNormalizationModeActive" is true
// every code is 0. Its flags also feed the six truck-wide fault monitors.
//
// Nothing is computed at construction: the codes follow the flags' changes.
class JoystickErrorHandler {
public:
    // The module name is the model prefix with the module number ("TZLR2"). Throws
    // CoreData::Factory::InvalidName when "JoystickNormalizationModeActive" or one of
    // the monitors' items does not exist.
    JoystickErrorHandler(const std::string& moduleName, unsigned joystickCount, unsigned pushButtonCount);
    JoystickErrorHandler(const JoystickErrorHandler&) = delete;
    JoystickErrorHandler& operator=(const JoystickErrorHandler&) = delete;

    // Recompute the code of joystick index + 1; an index outside the joysticks throws
    // std::out_of_range.
    void UpdateJoystickError(unsigned joystickIndex);
    // Recompute the system code and the backlight fault; the reason only goes to the log.
    void UpdateSystemError(unsigned reason);
    void OnNormalizationModeChanged();

    // The code of the first set flag of the joystick, in entry order; 0 when none is set.
    unsigned char FirstActiveErrorCode(unsigned joystickIndex);
    // 15 when the transmission error is exactly 1, else 0; sets the backlight fault to match.
    unsigned char TransmissionErrorCode();

private:
    // Appends the flag's entry to the joystick and a second handle of it to the monitor.
    void AddEntry(unsigned joystickIndex, const std::string& itemName, int code, JoystickErrorMonitor::Fault fault);

    unsigned m_JoystickCount;
    unsigned m_PushButtonCount;
    std::vector<std::vector<JoystickErrorEntry>> m_Errors;
    std::shared_ptr<CoreData::Datum<unsigned char>> m_TransmissionError;
    std::vector<std::shared_ptr<CoreData::Datum<unsigned char>>> m_ActiveErrors;
    std::shared_ptr<CoreData::Datum<unsigned char>> m_SystemActiveError;
    std::shared_ptr<CoreData::Datum<bool>> m_NormalizationMode;
    std::shared_ptr<CoreData::Datum<bool>> m_BacklightFault;
};

// The handler of a TZLR (part 57268: "TZLR<module>", 5 joysticks, 5 push buttons) or a
// Varkstell joystick module (part 3319085: "Varkstell<module>", 2 joysticks, 8 push
// buttons). Another part is logged at priority error and answered with an empty pointer.
std::shared_ptr<JoystickErrorHandler> MakeJoystickErrorHandler(unsigned partNumber, unsigned moduleNumber);
