#pragma once

#include "behaviours/SystemBehavior.h"
#include "behaviours/TimedBehavior.h"
#include "CoreData/Datum.h"
#include "CoreData/ITimer.h"
#include "CoreData/WriteCachedDatum.h"

#include <functional>
#include <memory>
#include <string>

// The float mode of one movement direction of a joystick function or switch. Holding
// the movement above 90 percent for the delay switches the float on; pulling it below
// -10 percent, a cancel input, the E-stop, "IOEnable" off, joystick normalisation or a
// CAN communication error switches it off. Its type (0 to 9) decides which outputs it
// drives: single-acting "<name>_FLT_SA", dual-acting "<name>_FLT_DA", power float
// "<name>_FLT_PF" (data-store items once named), the adjustable percent "<name>_FLT_APF"
// (types 4 and 9) and the in-process flags "<name>_FLT_AS" (active), "<name>_FLT_DA"
// and "<name>_FLT_PF".
//
// Type  enable on          enable off   delay (enable on / off)
//  1    single            -             primary
//  2    dual              -             primary
//  3    power             -             primary
//  4    power, adjustable -             primary
//  5    single (pressure) -             primary
//  6    dual              single        secondary / primary
//  7    power             single        secondary / primary
//  8    power             dual          secondary / primary
//  9    power, adjustable dual          secondary / primary
// Without a bound enable input the enable reads on. A type-0 float never switches on.
class Float : public SystemBehavior {
public:
    // The owner's item name (for a switch direction e.g. "TZLR1_SW2_FW") and the delay
    // timer, which should be made with interval 0 and no repeat and is disabled here.
    // Needs "EStopSystemsHalted", "IOEnable", "CommErrorActive",
    // "JoystickNormalizationModeActive" and, for types 4 and 9, "AdjustableFloatPercent"
    // in the data store (CoreData::Factory::InvalidName otherwise). An empty timer
    // throws std::invalid_argument.
    Float(int type, const std::string& name, std::shared_ptr<CoreData::ITimer> timer);
    ~Float() override;

    // The family name under which the timed-behaviour updater reports.
    static const char* TypeName() { return "Float"; }

    // Declare the data-store output of the primary (or secondary) kind, false by
    // default, and list it for the display as "<item>-<displayName>," in "FloatNames"
    // ("PressureNames" for the primary output of type 5). name is the owner's item name.
    void SetPrimaryName(const std::string& displayName, const std::string& name);
    void SetSecondaryName(const std::string& displayName, const std::string& name);

    // The delays in seconds, shared with the timed-behaviour updater.
    std::shared_ptr<TimedBehavior> GetPrimaryDelay() const { return m_PrimaryDelay; }
    std::shared_ptr<TimedBehavior> GetSecondaryDelay() const { return m_SecondaryDelay; }

    // The owner's movement in percent as seen from the owning direction; when ownValue
    // is 0 the movement counts as -oppositeValue. Evaluates at once.
    void SetMovement(int ownValue, int oppositeValue);

    // The single-acting output is on: the owner keeps its direction's output on.
    bool HoldsOutput() const { return m_Single; }
    // Any of the single, dual and power outputs is on.
    bool IsActive() const { return m_Single || m_Dual || m_Power; }

    // Switches the float off and stops its delay.
    void Reset();

    // Follow the owner's enable: Disable stops listening to every input except
    // "CommErrorActive" (which still switches the float off), forgets the owner's
    // movement and switches the float off; Enable listens again.
    void Enable();
    void Disable();

    // Bind the enable input (type table) and the cancel input; item-binding convention
    // of the behaviours (local: in-process item; else the existing data-store item).
    void AddEnable(const std::string& name, bool local);
    void AddCancel(const std::string& name, bool local);

    // Floats are not visited.
    void Accept(BehaviorVisitor&) override {}

    // Set by the owner; called after every write of the outputs.
    std::function<void()> ownerHook;

private:
    void Evaluate();
    void Activate();
    void WriteOutputs();
    void SelectDelay();
    void OnTimer();
    void OnEnableChanged();
    void ConnectInputs();
    void ClearFlags();
    // The data-store output of a kind, declared and listed.
    void NameOutput(char kind, const std::string& displayName, const std::string& name, const char* list);

    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_ActiveOutput;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_LocalDualOutput;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_LocalPowerOutput;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_SingleOutput;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_DualOutput;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_PowerOutput;
    std::shared_ptr<CoreData::WriteCachedDatum<int>> m_AdjustableOutput;
    const int m_Type;
    int m_Movement = 0;
    bool m_Single = false;
    bool m_Dual = false;
    bool m_Power = false;
    bool m_Adjustable = false;
    std::shared_ptr<CoreData::Datum<bool>> m_EStop;
    std::shared_ptr<CoreData::Datum<bool>> m_IOEnable;
    std::shared_ptr<CoreData::Datum<bool>> m_CommError;
    std::shared_ptr<CoreData::Datum<bool>> m_Normalization;
    std::shared_ptr<CoreData::Datum<bool>> m_Cancel;
    std::shared_ptr<CoreData::Datum<bool>> m_Enable;
    std::shared_ptr<CoreData::Datum<int>> m_PercentSource;
    std::shared_ptr<CoreData::ITimer> m_Timer;
    int m_Delay = 0;
    std::shared_ptr<TimedBehavior> m_PrimaryDelay;
    std::shared_ptr<TimedBehavior> m_SecondaryDelay;
};
