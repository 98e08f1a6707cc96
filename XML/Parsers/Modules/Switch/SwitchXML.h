#pragma once

#include "XML/SingleXMLParser.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

class JoystickModule;

namespace XML {

class SwitchDirectionXML;

// "Switch" of a TZLR or Varkstell module: rocker switch <Number> with its "Forward"
// and "Backward" halves. Its items are named after the module prefix followed by
// "_SW<Number>" (TZLR1_SW2). "Type" says how it switches:
//   "(ON)-OFF-(ON)"  two halves, momentary
//   "(ON)-OFF"       single direction (the halves name the switch item itself), momentary
//   "ON-OFF"         single direction, latching
//   anything else    two halves, latching
// In the behaviour pass it creates the Switch behaviour with its halves' floats and
// auto-recalls.
class SwitchXML : public SingleXMLParser {
public:
    SwitchXML();
    ~SwitchXML();
    SwitchXML(const SwitchXML&) = delete;
    SwitchXML& operator=(const SwitchXML&) = delete;

    // "Number", "Type", then the halves. An attribute that cannot be read is reported
    // "<what> -- XML LINE: <line> <attribute>" and gives false, as does a child of
    // another kind ("Switch Unknown child tag: %s LINE: %i"). A switch without
    // "Number" is switch 0, with the error line "Switch without Number  LINE: <line>".
    bool PopulateFromXML(const xmlNode* node) override;
    // The halves in document order, with the switch's prefix.
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;
    std::string GetPrefix() const override { return "_SW" + std::to_string(m_Number); }

    // The behaviour pass: the Switch named after the module prefix followed by
    // GetPrefix, with each half's float and auto-recall, added to the list.
    void CreateSwitch(SystemBehaviorList* behaviours, const std::string& modulePrefix, const std::string& partName,
                      int moduleNumber) const;

    // What the joystick module elements do with their switches: the behaviour pass of
    // each in document order, each shielded ...
    static void CreateSwitches(const std::list<std::shared_ptr<SwitchXML>>& switches, SystemBehaviorList* behaviours,
                               const std::string& modulePrefix, const std::string& partName, int moduleNumber);
    // ... and, in the module's visit, marking the momentary ones in the module; without
    // switches the error line emptyMessage with the module element's line. A number the
    // module keeps no flag for (above 5) is reported "Momentary switch number out of
    // range: <n>" with the switch's line and not passed on.
    static void MarkMomentarySwitches(const std::list<std::shared_ptr<SwitchXML>>& switches, JoystickModule& module,
                                      const char* emptyMessage, long line);

    bool IsMomentary() const;
    bool IsSingleDirection() const;
    std::uint8_t GetNumber() const { return m_Number; }
    const std::string& GetType() const { return m_Type; }
    const std::list<std::shared_ptr<SwitchDirectionXML>>& GetDirections() const { return m_Directions; }

private:
    std::uint8_t m_Number = 0;
    std::string m_Type;
    std::list<std::shared_ptr<SwitchDirectionXML>> m_Directions;
};

} // namespace XML
