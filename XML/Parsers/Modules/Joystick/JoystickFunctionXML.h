#pragma once

#include "XML/SingleXMLParser.h"
#include "behaviours/Orientation.h"

#include <map>
#include <memory>
#include <string>

class JoystickFunctionInterface;

namespace XML {

class JoystickMovementXML;
class MovementActiveXML;

// What the main and the alternate functions of a joystick element share: an optional
// "Name", at most one movement per direction and at most one "MovementActive". The
// function's items are named after the joystick prefix followed by GetPrefix ("_MAIN",
// "_ALT<n>"), which the movements and the movement-active element extend. Populating
// again (a second element of the kind) adds to what was read: a later name, movement
// of the same direction or movement-active replaces the earlier one.
class JoystickFunctionXML : public SingleXMLParser {
public:
    ~JoystickFunctionXML();
    JoystickFunctionXML(const JoystickFunctionXML&) = delete;
    JoystickFunctionXML& operator=(const JoystickFunctionXML&) = delete;

    // "Name" and the children; an unreadable "Name" is reported as "<what> -- XML
    // Property: Name" and gives false; other children are logged and skipped.
    bool PopulateFromXML(const xmlNode* node) override;
    // The movement-active element, then the movements in direction order.
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;

    // Gives the joystick's function the name read, when there is one, and each
    // direction's float and auto-recall (float first).
    void BuildFunction(const std::string& joystickPrefix, const std::shared_ptr<JoystickFunctionInterface>& function);

    std::string GetName() const { return m_Name; }
    const std::map<Orientation, std::shared_ptr<JoystickMovementXML>>& GetMovements() const { return m_Movements; }
    const std::shared_ptr<MovementActiveXML>& GetMovementActive() const { return m_MovementActive; }

protected:
    // unknownChildFormat: the error line of a child of another kind (name, line).
    JoystickFunctionXML(const std::string& element, const char* unknownChildFormat);

private:
    const char* m_UnknownChildFormat;
    std::string m_Name;
    std::shared_ptr<MovementActiveXML> m_MovementActive;
    std::map<Orientation, std::shared_ptr<JoystickMovementXML>> m_Movements;
};

} // namespace XML
