#pragma once

#include "Control/model/ChainedOutputs.h"
#include "Control/model/Controller.h"
#include "Control/spinners/CrossAuger.h"

#include "CoreData/Enumeration.h"

#include <memory>
#include <vector>

// Keeps up to four cross augers in step with the main auger: a cross auger whose
// running condition holds runs at the auger's current percentage
// ("AugerCurrentPercentage"), in unload and calibration those whose calibration
// condition holds; control states 2 to 9 are fixed test duties. A change of
// "CrossAugerRight" stops every cross auger for a second. Outputs that the
// configuration does not give to a cross auger pass their chain-in through.
// There is no closed loop and no tow-plough instance. While "SystemActive" reads
// false every cross auger stands.
//
// Every item it gets must exist; a missing one fails the constructor with
// CoreData::Factory::InvalidName.
class CrossAugerController : public Controller {
public:
    static constexpr int CrossAugerCount = 4;
    static constexpr int DisplayIntervalMs = 1000;
    static constexpr int PauseMs = 1000;

    // The error timers are one-shots, the display timer repeats every second and the
    // pause timer is a one-shot of a second.
    CrossAugerController(TimerPtr errorTimer1, TimerPtr errorTimer2, TimerPtr displayTimer, TimerPtr pauseTimer);
    ~CrossAugerController() override;

    // Whether the cross augers run in the control state; in any other they stop with
    // an error at every step.
    static bool KnowsState(int state);

    double ComputeTargetFeedback(unsigned short speedCounts, double setRate) override;
    void Update() override;
    void UpdateMaxCounts() override;
    void OnSystemActiveChanged(bool active) override;

    void UpdateCrossAugerController();

    const std::vector<std::shared_ptr<CrossAuger>>& CrossAugers() const { return m_CrossAugers.Outputs(); }

private:
    using Duties = ChainedOutputs<CrossAuger>::Duties;

    void ConnectHandlers();
    void SetCrossAugerOutputs(const Duties& duties);
    void RunSelectedCrossAugers(bool calibration);
    void OnDisplayTimer();
    void OnCrossAugerRightChanged();
    void OnPauseTimer();

    ChainedOutputs<CrossAuger> m_CrossAugers;
    // Held for the configuration; the base follows a second handle of it.
    IntItem m_ConfiguredLoopMode;
    BoolItem m_Right;
    std::shared_ptr<Enumeration<ControlState>> m_ControlState;
    DoubleItem m_AugerPercentage;
    TimerPtr m_DisplayTimer;
    TimerPtr m_PauseTimer;
};
