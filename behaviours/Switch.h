#pragma once

#include "behaviours/Orientation.h"
#include "behaviours/SwitchDirection.h"
#include "behaviours/SystemBehavior.h"
#include "CoreData/Conditions/ICondition.h"
#include "CoreData/Datum.h"
#include "CoreData/WriteCachedDatum.h"

#include <cstdint>
#include <memory>
#include <string>

class AutoRecall;
class Float;

// A rocker switch of a joystick module: turns its two raw contacts, the in-process bools
// "<prefix>A" and "<prefix>B", into a forward and a backward output. A two-way switch
// writes the in-process "<prefix>_FW" (contact A) and "<prefix>_BK" (contact B); a
// single-throw switch writes the in-process item named by the prefix alone when either
// contact is made and has no backward output. Each direction may carry a float, an
// auto-recall and a limit input; one enable input (on until bound) covers the switch.
// A direction's output is off while its limit is on or the switch disabled; otherwise on
// while its auto-recall recalls or its float holds it, else it follows the contact.
//
// A single-throw momentary switch also keeps "XML_<prefix>Stuck" true while either of
// the data-store bools "XML_<prefix>_FWStuck" and "XML_<prefix>_BKStuck" is.
//
// Per-direction operations take Orientation::Forward or Orientation::Backward and ignore
// any other orientation.
class Switch : public SystemBehavior {
public:
    // prefix: "<module prefix>_SW<number>", e.g. "TZLR1_SW2"; partName "TZLR" or
    // "Varkstell".
    Switch(const std::string& prefix, const std::string& partName, std::uint8_t moduleNumber,
           std::uint8_t switchNumber, bool singleThrow, bool momentary);
    ~Switch() override;

    bool Matches(const std::string& partName, std::uint8_t moduleNumber, std::uint8_t switchNumber) const;

    // Binds the enable input (item-binding convention of the behaviours); one that reads
    // off now turns both outputs off at once.
    void AddEnable(const std::string& name, bool local);
    // Binds a direction's limit input; nothing is recomputed until it changes.
    void AddFunctionLimit(Orientation direction, const std::string& name, bool local);

    // Attach a direction's float or auto-recall; an empty pointer is ignored.
    void AddFloat(Orientation direction, std::shared_ptr<Float> floatMode);
    void AddAutoRecall(Orientation direction, std::shared_ptr<AutoRecall> autoRecall);

    // Bind the inputs of a direction's float or auto-recall; nothing happens when the
    // direction has none.
    void AddFloatEnable(Orientation direction, const std::string& name, bool local);
    void AddFloatCancel(Orientation direction, const std::string& name, bool local);
    void AddAutoRecallEnable(Orientation direction, const std::string& name, bool local);
    void AddAutoRecallActivation(Orientation direction, const std::string& name, bool local);

    void Accept(BehaviorVisitor& visitor) override;

private:
    SwitchDirection* DirectionOf(Orientation direction) const;
    void UpdateDirection(SwitchDirection& direction);
    void Update();
    void OnInputChanged();
    void OnAutoRecallChanged(SwitchDirection& direction, SwitchDirection& otherDirection);
    void OnEnableChanged(bool enabled);

    const std::string m_PartName;
    const std::uint8_t m_ModuleNumber;
    const std::uint8_t m_SwitchNumber;
    CoreData::ConditionPtr m_StuckCondition;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_StuckOutput;
    std::shared_ptr<CoreData::Datum<bool>> m_Enable;
    std::shared_ptr<SwitchDirection> m_Backward;
    std::shared_ptr<SwitchDirection> m_Forward;
};
