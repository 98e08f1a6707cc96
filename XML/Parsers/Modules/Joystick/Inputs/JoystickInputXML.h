#pragma once

#include "XML/SingleXMLParser.h"
#include "behaviours/BehaviorVisitor.h"
#include "behaviours/Orientation.h"

#include <cstdint>
#include <memory>
#include <string>

class JoystickFunctionInterface;

namespace XML {

// An input element of a joystick function, combo, panic or joystick-module switch. It
// names no item of its own: it takes the item of the element it stands in (the name and
// local flag of the link pass) and hands it to every joystick or switch of the behaviour
// list whose identity equals its match key (part name, module number, and joystick or
// switch number). Each kind reads the key attributes it needs and says what a matching
// target does with the item; attributes of other names are ignored.
class JoystickInputXML : public SingleXMLParser, public BehaviorVisitor {
public:
    // The key attributes a kind reads.
    static constexpr unsigned ReadsPart = 1;
    static constexpr unsigned ReadsModule = 2;
    static constexpr unsigned ReadsJoystick = 4;
    static constexpr unsigned ReadsSwitch = 8;
    static constexpr unsigned ReadsFunction = 16;
    static constexpr unsigned ReadsDirection = 32;
    static constexpr unsigned FunctionKey = ReadsPart | ReadsModule | ReadsJoystick | ReadsFunction;
    static constexpr unsigned DirectedFunctionKey = FunctionKey | ReadsDirection;
    static constexpr unsigned FullKey = DirectedFunctionKey | ReadsSwitch;

    // Reads the key. An attribute whose text cannot be read is reported as a fatal
    // error "<what> -- XML LINE: <line> <attribute>" and keeps its member; a number
    // that does not convert is reported by the conversion and gives 0. False when an
    // attribute could not be read.
    bool PopulateFromXML(const xmlNode* node) override;
    // Remembers the item and flag, then serves every matching target of the list.
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;

    void VisitJoystick(JoystickBase& joystick) final;
    void VisitSwitch(Switch& target) final;

    const std::string& GetPart() const { return m_Part; }
    std::uint8_t GetModuleNumber() const { return m_ModuleNumber; }
    std::uint8_t GetJoystickNumber() const { return m_JoystickNumber; }
    std::uint8_t GetSwitchNumber() const { return m_SwitchNumber; }
    std::uint8_t GetFunctionNumber() const { return m_FunctionNumber; }
    const std::string& GetDirection() const { return m_Direction; }
    // The direction text as an orientation; any text but the six names gives Backward.
    Orientation GetOrientation() const;

protected:
    // What a matching target does with the item. A joystick hands over its function,
    // combo or panic of the "Function" number (made on first use), which binds the item
    // per orientation (Directed) or as a whole (Plain); a switch binds it itself. A null
    // operation leaves targets of that kind alone.
    struct Service {
        std::shared_ptr<JoystickFunctionInterface> (JoystickBase::*target)(std::uint8_t);
        void (JoystickFunctionInterface::*directed)(Orientation, const std::string&, bool);
        void (JoystickFunctionInterface::*plain)(const std::string&, bool);
        void (Switch::*switchDirected)(Orientation, const std::string&, bool);
        void (Switch::*switchPlain)(const std::string&, bool);
    };

    JoystickInputXML(const std::string& element, unsigned reads, const Service& service);
    ~JoystickInputXML() override = default;

private:
    const unsigned m_Reads;
    const Service m_Service;
    std::string m_Part;
    std::uint8_t m_ModuleNumber = 0;
    std::uint8_t m_JoystickNumber = 0;
    std::uint8_t m_SwitchNumber = 0;
    std::uint8_t m_FunctionNumber = 0;
    std::string m_Direction;
    bool m_Local = false;
    std::string m_ItemName;
};

} // namespace XML
