#pragma once

#include "XML/SingleXMLParser.h"

#include <list>
#include <memory>
#include <string>

class JoystickBase;

namespace XML {

class AltFunctionXML;
class ComboXML;
class MainFunctionXML;
class PanicXML;

// What the one joystick of an Oxvel grip or of a Varkstell module shares: the main
// function, the alternate functions, combos and panics. Its items are named after the
// module prefix followed by "_JS1".
class SingleJoystickXML : public SingleXMLParser {
public:
    ~SingleJoystickXML();
    SingleJoystickXML(const SingleJoystickXML&) = delete;
    SingleJoystickXML& operator=(const SingleJoystickXML&) = delete;

    // The attributes (ReadAttribute), then the children: every "MainFunction" reads into
    // the one main function, "AltFunction" (but number 0), "Combo" and "Panic" are
    // appended, others go to TakeChild. A child nobody takes is logged with the kind's
    // format and gives false, as does an attribute that cannot be read.
    bool PopulateFromXML(const xmlNode* node) override;
    // The main function (always with local true), the alternate functions, then
    // BuildChildModules.
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    // The main and the alternate functions, then UpdateChildBehaviors.
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;
    std::string GetPrefix() const override { return "_JS1"; }

    // Names and fills the joystick's functions, combos and complete panics; name is the
    // joystick's prefix (module prefix + "_JS1").
    virtual void BuildJoystick(JoystickBase& joystick, const std::string& name) const;

    const std::string& GetType() const { return m_Type; }
    const std::shared_ptr<MainFunctionXML>& GetMainFunction() const { return m_MainFunction; }
    const std::list<std::shared_ptr<AltFunctionXML>>& GetAltFunctions() const { return m_AltFunctions; }
    const std::list<std::shared_ptr<ComboXML>>& GetCombos() const { return m_Combos; }
    const std::list<std::shared_ptr<PanicXML>>& GetPanics() const { return m_Panics; }

protected:
    // unknownChildFormat: the error line of a child of another kind (name, line).
    SingleJoystickXML(const std::string& element, const char* unknownChildFormat);

    // Reads one attribute other than "Type"; false when it could not be read.
    virtual bool ReadAttribute(const xmlNode*, const xmlAttr*) { return true; }
    // Populates and keeps a child of the kind's own; false when it is none.
    virtual bool TakeChild(const xmlNode*) { return false; }
    virtual void BuildChildModules(SystemModuleList*, const std::string&, bool) {}
    virtual void UpdateChildBehaviors(SystemBehaviorList*, const std::string&, bool) {}


private:
    const char* m_UnknownChildFormat;
    std::string m_Type;
    std::shared_ptr<MainFunctionXML> m_MainFunction;
    std::list<std::shared_ptr<AltFunctionXML>> m_AltFunctions;
    std::list<std::shared_ptr<ComboXML>> m_Combos;
    std::list<std::shared_ptr<PanicXML>> m_Panics;
};

} // namespace XML
