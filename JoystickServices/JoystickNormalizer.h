#pragma once

#include "CAN/CANOpen/CANOpenNetwork.h"
#include "modules/JoystickId.h"

#include "CoreData/Datum.h"
#include "CoreData/ITimer.h"

#include <list>
#include <memory>

class JoystickModule;

// The controller's side of the guided normalisation (calibration) of one joystick at a
// time. The display drives it through "JoystickNormalizationState":
//
//   0 idle, 5 failed, 6 succeeded   calibration state 0, the selected joystick stops winking
//   1 choosing                      the selected joystick winks; each change of
//                                   "Normalization_ChangeJoystickSignal" moves the
//                                   selection (true: next, false: previous, wrapping)
//   2, 3 calibration steps          step code 2n - 1, then 2n, to the module's
//                                   "<part>_<module>_CalibrationState" (joystick n)
//   4 finishing                     after 1000 ms the module's verdict ("...NormErr",
//                                   true = failed) gives 5 or 6 and the module is reset
//
// Other values do nothing. The display sets the order; the normaliser enforces none.
// Without joysticks every state does nothing.
class JoystickNormalizer {
public:
    enum State { Idle = 0, ChoosingJoystick = 1, FirstStep = 2, SecondStep = 3, Finishing = 4, Failed = 5, Succeeded = 6 };
    static constexpr int VerdictDelayMilliseconds = 1000;

    // The joysticks of the modules, in module order, then in each module's joystick
    // order; the first is selected. With joysticks it sets "NormalizableJoysticksDetected".
    // Resets go out on the network. Throws CoreData::Factory::InvalidName when one of
    // the data-store items does not exist.
    JoystickNormalizer(const std::list<std::shared_ptr<JoystickModule>>& modules, CANOpenNetwork network);
    JoystickNormalizer(const JoystickNormalizer&) = delete;
    JoystickNormalizer& operator=(const JoystickNormalizer&) = delete;

    void OnStateItemChanged();
    void OnStateChanged();
    void StopJoystickSelection();
    void OnChangeJoystickSignal();
    void OnTimerExpired();

    void StartWinking();
    void StopWinking();
    void WriteFirstCalibrationCode();
    void WriteSecondCalibrationCode();
    void ClearCalibrationState();

    static std::shared_ptr<CoreData::Datum<int>> GetCalibrationStateDatum(const JoystickId& joystick);
    // "Varkstell<module>WinkingHoistJS" for the Varkstell module (one for the module),
    // else "TZLR<module>_JS<n>Winking".
    static std::shared_ptr<CoreData::Datum<bool>> GetWinkingDatum(const JoystickId& joystick);
    static std::shared_ptr<CoreData::Datum<bool>> GetNormErrDatum(const JoystickId& joystick);

private:
    bool HasJoystick() const { return m_Current != m_Joysticks.end(); }
    void WriteWinking(bool on);
    // Step code 2n - 1 + second for joystick n of 1 to 5; nothing for another number.
    void WriteCalibrationCode(int second);

    std::list<JoystickId> m_Joysticks;
    std::list<JoystickId>::const_iterator m_Current;
    std::shared_ptr<CoreData::Datum<int>> m_State;
    std::shared_ptr<CoreData::Datum<int>> m_CalibrationState;
    std::shared_ptr<CoreData::Datum<bool>> m_ChangeJoystickSignal;
    std::shared_ptr<CoreData::ITimer> m_Timer;
    int m_LastState = Idle;
    CANOpenNetwork m_Network;
};
