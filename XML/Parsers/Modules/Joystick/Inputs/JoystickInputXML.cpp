/*
 * Reads the match key of a joystick input, then visits the behaviour list in the behaviour pass
 * and hands the surrounding item name and local flag to each matching joystick function, combo,
 * panic or switch. PopulateFromXML must run first so that the key is set. The kind's Service
 * decides which targets are served and how.
 */
#include "XML/Parsers/Modules/Joystick/Inputs/JoystickInputXML.h"

#include "XML/ConfigNameTables.h"
#include "XML/Parsers/Attributes.h"
#include "behaviours/Switch.h"
#include "behaviours/SystemBehaviorList.h"
#include "behaviours/joysticks/JoystickBase.h"
#include "behaviours/joysticks/JoystickFunctionInterface.h"

namespace XML {

JoystickInputXML::JoystickInputXML(const std::string& element, unsigned reads, const Service& service)
    : SingleXMLParser(element), m_Reads(reads), m_Service(service)
{
}

bool JoystickInputXML::PopulateFromXML(const xmlNode* node)
{
    struct Key {
        unsigned flag;
        const char* name;
        std::string* text;
        std::uint8_t* number;
    };
    // Only entries whose flag is set in m_Reads count. Example: FunctionKey is 1|2|4|16 = 23, so
    // "Switch" (8) and "Direction" (32) are ignored for such kinds.
    const Key keys[] = {
        {ReadsPart, "Part", &m_Part, nullptr},
        {ReadsModule, "Module", nullptr, &m_ModuleNumber},
        {ReadsJoystick, "Joystick", nullptr, &m_JoystickNumber},
        {ReadsSwitch, "Switch", nullptr, &m_SwitchNumber},
        {ReadsFunction, "Function", nullptr, &m_FunctionNumber},
        {ReadsDirection, "Direction", &m_Direction, nullptr},
    };
    bool result = true;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        for (const Key& key : keys) {
            if (!(m_Reads & key.flag) || !IsNamed(attribute, key.name))
                continue;
            const std::string failure = LineFailure(node, key.name);
            // Each entry fills either a text or a byte member, never both.
            const bool read = key.text ? ReadText(attribute, *key.text, XML_REPORT_SITE, failure)
                                       : ReadByte(attribute, *key.number, XML_REPORT_SITE, failure);
            // "read" is computed before it is combined, so every attribute is still read after a
            // failure. The break lets an attribute fill at most one key.
            result = result && read;
            break;
        }
    }
    return result;
}

void JoystickInputXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    // Stored before Accept because the visit callbacks receive only the target and read the item
    // and flag from these members.
    m_Local = local;
    m_ItemName = prefix;
    behaviours->Accept(*this);
}

void JoystickInputXML::VisitJoystick(JoystickBase& joystick)
{
    // A kind without a joystick target, such as SwitchEnable, skips every joystick. A joystick
    // matches on part, module and joystick number.
    if (!m_Service.target || !joystick.Matches(m_Part, m_ModuleNumber, m_JoystickNumber))
        return;
    const std::shared_ptr<JoystickFunctionInterface> target = (joystick.*m_Service.target)(m_FunctionNumber);
    // When a directed operation is set it takes precedence, and the orientation comes from
    // "Direction". Otherwise the item is bound to the function as a whole.
    if (m_Service.directed)
        ((*target).*m_Service.directed)(GetOrientation(), m_ItemName, m_Local);
    else
        ((*target).*m_Service.plain)(m_ItemName, m_Local);
}

void JoystickInputXML::VisitSwitch(Switch& target)
{
    // A switch is served only by kinds that have a switch operation. It matches on the switch
    // number instead of the joystick number.
    if (!(m_Service.switchDirected || m_Service.switchPlain) || !target.Matches(m_Part, m_ModuleNumber, m_SwitchNumber))
        return;
    if (m_Service.switchDirected)
        (target.*m_Service.switchDirected)(GetOrientation(), m_ItemName, m_Local);
    else
        (target.*m_Service.switchPlain)(m_ItemName, m_Local);
}

// The value of DirectionFromName is cast directly, so its numbering must follow Orientation's.
Orientation JoystickInputXML::GetOrientation() const { return static_cast<Orientation>(DirectionFromName(m_Direction)); }

} // namespace XML
