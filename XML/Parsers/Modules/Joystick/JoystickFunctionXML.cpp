/*
 * Parses a main or alternate joystick function into its movements, keyed by orientation, and an
 * optional movement-active child. It then forwards the module and behaviour passes to them under
 * the function's own prefix. BuildFunction is a separate step: it takes the joystick's function
 * object and gives it the parsed name and each direction's float and auto-recall.
 */
#include "XML/Parsers/Modules/Joystick/JoystickFunctionXML.h"

#include "XML/Parsers/Attributes.h"
#include "XML/Parsers/Modules/Joystick/JoystickMovementXML.h"
#include "XML/Parsers/Modules/Joystick/MovementActiveXML.h"
#include "behaviours/AutoRecall.h"
#include "behaviours/Float.h"
#include "behaviours/joysticks/JoystickFunctionInterface.h"
#include "kit/Log.h"

namespace XML {

JoystickFunctionXML::JoystickFunctionXML(const std::string& element, const char* unknownChildFormat)
    : SingleXMLParser(element), m_UnknownChildFormat(unknownChildFormat)
{
}

JoystickFunctionXML::~JoystickFunctionXML() = default;

bool JoystickFunctionXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    // "&& result" stays on the right so ReadText runs for every "Name" attribute, even after an
    // earlier one failed.
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next)
        if (IsNamed(attribute, "Name"))
            result = ReadText(attribute, m_Name, XML_REPORT_SITE, PropertyFailure("Name")) && result;

    ForEachChildElement(node, [&](const xmlNode* child) {
        // Each child is tried as a movement first, then as movement-active. A fresh parser is made
        // per try, and only a matching one is kept.
        auto movement = std::make_shared<JoystickMovementXML>();
        if (movement->Matches(child)) {
            PopulateChild(*movement, child);
            m_Movements[movement->GetOrientation()] = movement;
            return;
        }
        auto active = std::make_shared<MovementActiveXML>();
        if (active->Matches(child)) {
            PopulateChild(*active, child);
            m_MovementActive = active;
            return;
        }
        // An unknown child is logged with its name and line but leaves the result true.
        kit::Log::Error(m_UnknownChildFormat, NameOf(child), LineOf(child));
    });
    return result;
}

void JoystickFunctionXML::BuildModules(SystemModuleList* modules, std::string prefix, bool local)
{
    // Both passes and BuildFunction derive the function prefix the same way from the caller's
    // prefix. This keeps the item names built here equal to the names the behaviours later use.
    const std::string name = ChildPrefix(prefix);
    if (m_MovementActive)
        m_MovementActive->BuildModules(modules, name, local);
    // std::map iterates in ascending Orientation, which gives the direction order.
    for (const auto& [orientation, movement] : m_Movements)
        movement->BuildModules(modules, name, local);
}

void JoystickFunctionXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    const std::string name = ChildPrefix(prefix);
    if (m_MovementActive)
        m_MovementActive->UpdateBehaviors(behaviours, name, local);
    for (const auto& [orientation, movement] : m_Movements)
        movement->UpdateBehaviors(behaviours, name, local);
}

void JoystickFunctionXML::BuildFunction(const std::string& joystickPrefix,
                                        const std::shared_ptr<JoystickFunctionInterface>& function)
{
    // An empty "Name" leaves the function's existing name untouched.
    if (!m_Name.empty())
        function->SetName(m_Name);
    const std::string name = ChildPrefix(joystickPrefix);
    for (const auto& [orientation, movement] : m_Movements) {
        // A direction without "Float" or "AutoRecall" is still added, with an empty pointer.
        function->AddFloat(orientation, movement->CreateFloat(name));
        function->AddAutoRecall(orientation, movement->CreateAutoRecall());
    }
}

} // namespace XML
