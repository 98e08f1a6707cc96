/*
 * Walks the normalization of one joystick at a time through the states written to
 * "JoystickNormalizationState". The joysticks of all modules form one ring. While a joystick is
 * being chosen, the change-joystick signal moves the current one forward or back and makes it
 * wink. The two steps write a calibration code to the current joystick's module. On finishing, a
 * timer waits; when it expires, the joystick's normalization fault is read, Failed or Succeeded is
 * written and the joystick's module is reset.
 */
#include "JoystickServices/JoystickNormalizer.h"

#include "JoystickServices/ResetJoystickModule.h"
#include "behaviours/joysticks/JoystickItemNames.h"
#include "modules/JoystickModule.h"

#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"
#include "CoreData/WriteCachedDatum.h"

#include <string>
#include <utility>

JoystickNormalizer::JoystickNormalizer(const std::list<std::shared_ptr<JoystickModule>>& modules, CANOpenNetwork network)
    : m_State(CoreData::Factory::latest()->Get<int>("JoystickNormalizationState")),
      m_ChangeJoystickSignal(CoreData::Factory::latest()->Get<bool>("Normalization_ChangeJoystickSignal")),
      m_Timer(CoreData::TimerFactory::Make(VerdictDelayMilliseconds, false)),
      m_Network(std::move(network))
{
    for (const auto& module : modules)
        m_Joysticks.splice(m_Joysticks.end(), module->GetJoystickIds());
    if (!m_Joysticks.empty())
        CoreData::Factory::latest()->Get<bool>("NormalizableJoysticksDetected")->Write(true);

    // The first joystick is the current one until the change-joystick signal moves it.
    m_Current = m_Joysticks.begin();
    if (HasJoystick())
        m_CalibrationState = GetCalibrationStateDatum(*m_Current);
    m_State->changed = [this](CoreData::Datum<int>&, const int&) { OnStateItemChanged(); };
    // The timer stays off until the Finishing state turns it on.
    m_Timer->SetEnabled(false);
    m_Timer->handler = [this](CoreData::ITimer&) { OnTimerExpired(); };
}

void JoystickNormalizer::OnStateItemChanged()
{
    // Leaving the choosing state detaches the change-joystick handler before the new state is
    // handled; entering the choosing state again attaches it again.
    if (m_LastState == ChoosingJoystick)
        StopJoystickSelection();
    OnStateChanged();
}

void JoystickNormalizer::OnStateChanged()
{
    const int state = m_State->Read();
    // The state is recorded even when there are no joysticks, so the next change still knows
    // whether the choosing state was left.
    m_LastState = state;
    if (!HasJoystick())
        return;
    switch (state) {
    case Idle:
    case Failed:
    case Succeeded:
        ClearCalibrationState();
        StopWinking();
        break;
    case ChoosingJoystick:
        StartWinking();
        m_ChangeJoystickSignal->changed = [this](CoreData::Datum<bool>&, const bool&) { OnChangeJoystickSignal(); };
        break;
    case FirstStep:
        // The calibration item is looked up again here because choosing may have moved the
        // selection to a joystick on another module.
        m_CalibrationState = GetCalibrationStateDatum(*m_Current);
        WriteFirstCalibrationCode();
        break;
    case SecondStep:
        WriteSecondCalibrationCode();
        break;
    case Finishing:
        ClearCalibrationState();
        StopWinking();
        // The verdict is taken in OnTimerExpired once the timer runs out.
        m_Timer->SetEnabled(true);
        break;
    default:
        break;
    }
}

void JoystickNormalizer::StopJoystickSelection()
{
    m_ChangeJoystickSignal->changed = nullptr;
}

void JoystickNormalizer::OnChangeJoystickSignal()
{
    if (!HasJoystick())
        return;
    StopWinking();
    if (m_ChangeJoystickSignal->Read()) {
        // Moving forward wraps from the last joystick to the first, and moving back wraps from the
        // first to the last: with three joysticks, stepping back from the first lands on the
        // third.
        if (++m_Current == m_Joysticks.end())
            m_Current = m_Joysticks.begin();
    } else {
        if (m_Current == m_Joysticks.begin())
            m_Current = m_Joysticks.end();
        --m_Current;
    }
    StartWinking();
}

void JoystickNormalizer::OnTimerExpired()
{
    if (!HasJoystick())
        return;
    // Copied: the write below runs the state handler before it returns.
    const JoystickId joystick = *m_Current;
    const bool failed = GetNormErrDatum(joystick)->Read();
    m_State->Write(failed ? Failed : Succeeded);
    // The reset uses the copied joystick's part and module. By this point the new state has
    // already stopped its winking and cleared its calibration code.
    ResetJoystickModule(m_Network, static_cast<unsigned>(joystick.partNumber), static_cast<unsigned>(joystick.moduleNumber));
}

void JoystickNormalizer::StartWinking() { WriteWinking(true); }

void JoystickNormalizer::StopWinking() { WriteWinking(false); }

void JoystickNormalizer::WriteWinking(bool on)
{
    if (HasJoystick())
        GetWinkingDatum(*m_Current)->Write(on);
}

void JoystickNormalizer::WriteFirstCalibrationCode() { WriteCalibrationCode(0); }

void JoystickNormalizer::WriteSecondCalibrationCode() { WriteCalibrationCode(1); }

void JoystickNormalizer::WriteCalibrationCode(int second)
{
    if (!HasJoystick() || !m_CalibrationState)
        return;
    const int joystick = m_Current->joystickNumber;
    // Joystick 3 gives 5 in the first step and 6 in the second; a joystick number outside 1 to
    // JoystickModule::Joysticks writes nothing.
    if (joystick >= 1 && joystick <= JoystickModule::Joysticks)
        m_CalibrationState->Write(2 * joystick - 1 + second);
}

void JoystickNormalizer::ClearCalibrationState()
{
    if (m_CalibrationState)
        m_CalibrationState->Write(0);
}

std::shared_ptr<CoreData::Datum<int>> JoystickNormalizer::GetCalibrationStateDatum(const JoystickId& joystick)
{
    // The item is named by part and module, so all joysticks of a module share it: part 57268,
    // module 2 gives "57268_2_CalibrationState".
    return CoreData::WriteCachedDatum<int>::GetLocal(std::to_string(joystick.partNumber) + "_" +
                                                     std::to_string(joystick.moduleNumber) + "_CalibrationState");
}

std::shared_ptr<CoreData::Datum<bool>> JoystickNormalizer::GetWinkingDatum(const JoystickId& joystick)
{
    const unsigned module = static_cast<unsigned>(joystick.moduleNumber);
    // A Varkstell module has one winking item for all its joysticks; other parts have one winking
    // item per joystick.
    const std::string name = joystick.partNumber == static_cast<int>(JoystickModule::VarkstellPartNumber)
                                 ? "Varkstell" + std::to_string(module) + "WinkingHoistJS"
                                 : JoystickWinkingDatumName(module, static_cast<unsigned>(joystick.joystickNumber));
    return CoreData::LocalFactory::GetDatum<bool>(name, false);
}

std::shared_ptr<CoreData::Datum<bool>> JoystickNormalizer::GetNormErrDatum(const JoystickId& joystick)
{
    return CoreData::LocalFactory::GetDatum<bool>(JoystickNormErrDatumName(static_cast<unsigned>(joystick.partNumber),
                                                                           static_cast<unsigned>(joystick.moduleNumber),
                                                                           static_cast<unsigned>(joystick.joystickNumber)),
                                                  false);
}
