#pragma once

#include "XML/SingleXMLParser.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace XML {

class AltFunctionXML;
class ComboXML;
class MainFunctionXML;
class PushbuttonXML;

// "Joystick" of a TZLR module: joystick <Number> (1 to 5) of movement "Type" ("LR",
// "FB" or "Dual"), with its main function, alternate functions, combos and pushbutton.
// Its items are named after the module prefix followed by "_JS<Number>" (TZLR1_JS2).
// It tells the module which of the three masks carry its bit (bit Number - 1), and
// in the behaviour pass creates the Joystick behaviour with its functions and combos.
class JoystickXML : public SingleXMLParser {
public:
    JoystickXML();
    ~JoystickXML();
    JoystickXML(const JoystickXML&) = delete;
    JoystickXML& operator=(const JoystickXML&) = delete;

    // "Number", "Type", "Default" and the children. An attribute that cannot be read is
    // reported as "<what> -- XML LINE: <line> <attribute>" and gives false, as does a
    // child of another kind ("Joystick Unknown child tag: %s LINE: %i"). A joystick
    // without "Number" is joystick 0, with the error line "Joystick without Number
    // LINE: <line>". An alternate function numbered 0 is dropped.
    bool PopulateFromXML(const xmlNode* node) override;
    // Main function (always with local true), alternate functions, pushbutton.
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;
    std::string GetPrefix() const override { return "_JS" + std::to_string(m_Number); }

    // 1 << (number - 1) for 1 to 5; any other number is reported as a fatal error
    // "JoystickXML::GetJsBitMask(): Invalid JS Number!" (followed by where) and gives 0.
    static std::uint8_t GetJsBitMask(std::uint8_t number, const std::string& where = std::string());
    // The joystick's bit when Type is "LR", "FB" or "Dual", else 0.
    std::uint8_t GetPrimaryAxisMask() const;
    // The joystick's bit when Type is "Dual", else 0.
    std::uint8_t GetSecondaryAxisMask() const;
    // The joystick's bit when its pushbutton is an "Interlock" one, else 0.
    std::uint8_t GetInterlockMask() const;

    // The behaviour pass: creates the joystick named prefix + GetPrefix, names and
    // fills its functions, makes its combos, initialises it and adds it to the list.
    void Create(SystemBehaviorList* behaviours, const std::string& prefix, const std::string& partName,
                std::uint8_t moduleNumber);

    std::uint8_t GetNumber() const { return m_Number; }
    std::uint8_t GetDefault() const { return m_Default; }
    const std::string& GetType() const { return m_Type; }
    const std::shared_ptr<MainFunctionXML>& GetMainFunction() const { return m_MainFunction; }
    const std::list<std::shared_ptr<AltFunctionXML>>& GetAltFunctions() const { return m_AltFunctions; }
    const std::list<std::shared_ptr<ComboXML>>& GetCombos() const { return m_Combos; }
    const std::shared_ptr<PushbuttonXML>& GetPushbutton() const { return m_Pushbutton; }

private:
    std::uint8_t m_Number = 0;
    std::uint8_t m_Default = 0;
    std::string m_Type;
    std::shared_ptr<MainFunctionXML> m_MainFunction;
    std::list<std::shared_ptr<AltFunctionXML>> m_AltFunctions;
    std::list<std::shared_ptr<ComboXML>> m_Combos;
    std::shared_ptr<PushbuttonXML> m_Pushbutton;
};

} // namespace XML
