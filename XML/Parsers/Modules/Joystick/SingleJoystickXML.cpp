/*
 * Holds the parsing and wiring shared by single-joystick kinds: attributes and children are read
 * here, with subclass hooks for extra attributes, extra children and their module and behaviour
 * passes. After PopulateFromXML, BuildModules and UpdateBehaviors walk the main and alternate
 * functions and then the subclass hook. BuildJoystick copies the parsed functions, combos and
 * panics onto a behaviour that the subclass has created.
 */
#include "XML/Parsers/Modules/Joystick/SingleJoystickXML.h"

#include "XML/Parsers/Attributes.h"
#include "XML/Parsers/Modules/Joystick/AltFunctionXML.h"
#include "XML/Parsers/Modules/Joystick/ComboXML.h"
#include "XML/Parsers/Modules/Joystick/MainFunctionXML.h"
#include "XML/Parsers/Modules/Joystick/PanicXML.h"
#include "behaviours/joysticks/Combo.h"
#include "behaviours/joysticks/JoystickBase.h"
#include "behaviours/joysticks/Panic.h"
#include "kit/Log.h"

namespace XML {

// The format pointer is stored, not copied, so it must outlive this object. The main function is
// allocated here so the later passes can use it without a check.
SingleJoystickXML::SingleJoystickXML(const std::string& element, const char* unknownChildFormat)
    : SingleXMLParser(element), m_UnknownChildFormat(unknownChildFormat), m_MainFunction(std::make_shared<MainFunctionXML>())
{
}

SingleJoystickXML::~SingleJoystickXML() = default;

bool SingleJoystickXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        // "Type" is read here; every other attribute goes to the subclass, whose default accepts
        // it.
        const bool read = IsNamed(attribute, "Type")
                              ? ReadText(attribute, m_Type, XML_REPORT_SITE, LineFailure(node, "Type"))
                              : ReadAttribute(node, attribute);
        // read is computed before && result, so every attribute is read even after a failure.
        result = read && result;
    }

    ForEachChildElement(node, [&](const xmlNode* child) {
        // Repeated "MainFunction" children populate the same object.
        if (m_MainFunction->Matches(child)) {
            PopulateChild(*m_MainFunction, child);
            return;
        }
        auto alternate = std::make_shared<AltFunctionXML>();
        if (alternate->Matches(child)) {
            PopulateChild(*alternate, child);
            // An unusable alternate is populated, so its errors are logged, but it is not kept.
            if (alternate->IsUsable())
                m_AltFunctions.push_back(alternate);
            return;
        }
        // A child is tried as a combo, then a panic, then the subclass's own kind; the first that
        // takes it stops the search.
        if (TakeInto(m_Combos, child) || TakeInto(m_Panics, child) || TakeChild(child))
            return;
        // The stored format receives the child's name and line.
        kit::Log::Error(m_UnknownChildFormat, NameOf(child), LineOf(child));
        result = false;
    });
    return result;
}

void SingleJoystickXML::BuildModules(SystemModuleList* modules, std::string prefix, bool local)
{
    const std::string name = ChildPrefix(prefix);
    // The main function gets local true regardless of the caller's local.
    m_MainFunction->BuildModules(modules, name, true);
    for (const auto& alternate : m_AltFunctions)
        alternate->BuildModules(modules, name, local);
    BuildChildModules(modules, name, local);
}

void SingleJoystickXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    const std::string name = ChildPrefix(prefix);
    m_MainFunction->UpdateBehaviors(behaviours, name, local);
    for (const auto& alternate : m_AltFunctions)
        alternate->UpdateBehaviors(behaviours, name, local);
    UpdateChildBehaviors(behaviours, name, local);
}

void SingleJoystickXML::BuildJoystick(JoystickBase& joystick, const std::string& name) const
{
    // Slot 0 is the main function; alternates use their own numbers.
    m_MainFunction->BuildFunction(name, joystick.GetFunction(0));
    for (const auto& alternate : m_AltFunctions)
        alternate->BuildFunction(name, joystick.GetFunction(alternate->GetNumber()));
    for (const auto& parsed : m_Combos) {
        // A combo number the joystick does not return as a Combo is skipped silently.
        const auto combo = std::dynamic_pointer_cast<Combo>(joystick.GetCombo(parsed->GetNumber()));
        if (!combo)
            continue;
        combo->SetName(parsed->GetName());
        for (const std::uint8_t function : parsed->GetFunctions())
            combo->AddFunction(joystick.GetFunction(function));
    }
    for (const auto& parsed : m_Panics) {
        // A panic without both Direction and Number is skipped.
        if (!parsed->IsComplete())
            continue;
        // A panic number the joystick does not return as a Panic is skipped silently.
        const auto panic = std::dynamic_pointer_cast<Panic>(joystick.GetPanic(parsed->GetNumber()));
        if (!panic)
            continue;
        panic->SetName(parsed->GetName());
        panic->SetOrientation(parsed->GetDirection());
        for (const auto& entry : parsed->GetFunctions())
            panic->AddFunction(entry.number, entry.orientation, joystick.GetFunction(entry.number));
    }
}

} // namespace XML
