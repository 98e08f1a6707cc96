#pragma once

#include "XML/XMLParser.h"
#include "behaviours/Orientation.h"

#include <list>
#include <memory>
#include <string>

class AutoRecall;
class Float;

namespace XML {

class AutoRecallXML;
class FloatXML;
class JoystickChainXML;
class ValveOutputXML;

// One stick direction of a joystick function: "Forward", "Backward", "Left", "Right",
// "LeftTwist" or "RightTwist". It names the function's value item of that direction
// (function prefix + "_FW", "_BK", "_LF", "_RT", "_LTW" or "_RTW"): its valve outputs
// follow that item proportionally, and its "JoystickChain" child makes it the chained
// value of another function's direction. Its "Float" and "AutoRecall" give the
// direction a float mode and an auto-recall.
class JoystickMovementXML : public XMLParser {
public:
    JoystickMovementXML() = default;
    ~JoystickMovementXML();
    JoystickMovementXML(const JoystickMovementXML&) = delete;
    JoystickMovementXML& operator=(const JoystickMovementXML&) = delete;

    // An element of one of the six direction names (exact case).
    bool Matches(const xmlNode* node) const override;
    // The orientation from the element's name, "Name", then the children: every
    // "ValveOutput", the last "Float", "AutoRecall" and "JoystickChain"; others are
    // logged and skipped. A "Name" that cannot be read is reported "<what> -- XML LINE:
    // <line> Name" and gives false.
    bool PopulateFromXML(const xmlNode* node) override;
    // The valve outputs (usage Joystick) in document order, the chain and the float's
    // groups, with the direction's item.
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    // The chain input and the float's groups, with the direction's item.
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;
    std::string GetPrefix() const override;

    // The direction's float, named after the function prefix followed by the direction's
    // suffix; empty without a "Float" child.
    std::shared_ptr<Float> CreateFloat(const std::string& functionPrefix) const;
    // The direction's auto-recall; empty without an "AutoRecall" child.
    std::shared_ptr<AutoRecall> CreateAutoRecall() const;

    Orientation GetOrientation() const { return m_Orientation; }
    const std::string& GetMovementName() const { return m_Name; }
    const std::list<std::shared_ptr<ValveOutputXML>>& GetValveOutputs() const { return m_ValveOutputs; }
    const std::shared_ptr<JoystickChainXML>& GetChain() const { return m_Chain; }
    const std::shared_ptr<FloatXML>& GetFloat() const { return m_Float; }
    const std::shared_ptr<AutoRecallXML>& GetAutoRecall() const { return m_AutoRecall; }

private:
    std::string m_Name;
    std::list<std::shared_ptr<ValveOutputXML>> m_ValveOutputs;
    std::shared_ptr<JoystickChainXML> m_Chain;
    std::shared_ptr<FloatXML> m_Float;
    std::shared_ptr<AutoRecallXML> m_AutoRecall;
    Orientation m_Orientation = Orientation::Forward;
};

} // namespace XML
