#pragma once

#include "XML/XMLParser.h"
#include "behaviours/Orientation.h"

#include <memory>
#include <string>

class AutoRecall;
class Float;

namespace XML {

class AutoRecallXML;
class FloatXML;
class GenericInputUsageXML;
class ValveOutputXML;

// "Forward" or "Backward" of a "Switch": one half of the rocker. Its item is the switch
// prefix followed by "_FW" or "_BK", or the switch prefix alone on a single-direction
// switch. Its one valve output follows that item on and off (usage Switch), its one
// generic input element takes it as input, and its "Float" and "AutoRecall" give the
// half a float mode and an auto-recall. A momentary half enters itself as
// "<item>-<Name>" in the data-store text "MomentarySwitches" in the link pass.
class SwitchDirectionXML : public XMLParser {
public:
    SwitchDirectionXML();
    ~SwitchDirectionXML();
    SwitchDirectionXML(const SwitchDirectionXML&) = delete;
    SwitchDirectionXML& operator=(const SwitchDirectionXML&) = delete;

    bool Matches(const xmlNode* node) const override;
    // The direction from the element's name, "Name", then the children: the last of each
    // kind is kept, others are logged and skipped. An unreadable "Name" is reported
    // "<what> -- XML LINE: <line> Name" and gives false.
    bool PopulateFromXML(const xmlNode* node) override;
    // The input element, the valve output (usage Switch), the float's groups.
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    // The input element, the momentary entry, the float's groups.
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;
    std::string GetPrefix() const override;

    // The half's float, named after the switch prefix followed by GetPrefix; empty
    // without a "Float" child.
    std::shared_ptr<Float> CreateFloat(const std::string& switchPrefix) const;
    // The half's auto-recall; empty without an "AutoRecall" child.
    std::shared_ptr<AutoRecall> CreateAutoRecall() const;

    Orientation GetDirection() const { return m_Direction; }
    void SetSingleDirection() { m_SingleDirection = true; }
    void SetMomentary() { m_Momentary = true; }
    bool IsMomentary() const { return m_Momentary; }
    const std::string& GetHalfName() const { return m_Name; }
    const std::shared_ptr<ValveOutputXML>& GetValveOutput() const { return m_ValveOutput; }
    const std::shared_ptr<GenericInputUsageXML>& GetInput() const { return m_Input; }
    const std::shared_ptr<FloatXML>& GetFloat() const { return m_Float; }
    const std::shared_ptr<AutoRecallXML>& GetAutoRecall() const { return m_AutoRecall; }

private:

    bool m_Momentary = false;
    bool m_SingleDirection = false;
    std::string m_Name;
    std::shared_ptr<GenericInputUsageXML> m_Input;
    std::shared_ptr<ValveOutputXML> m_ValveOutput;
    std::shared_ptr<FloatXML> m_Float;
    std::shared_ptr<AutoRecallXML> m_AutoRecall;
    Orientation m_Direction = Orientation::Forward;
};

} // namespace XML
