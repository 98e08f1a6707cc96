/*
 * Reads an alternate function's Number before the shared joystick-function parse. A missing or
 * zero number is logged, and the result combines both parses.
 */
#include "XML/Parsers/Modules/Joystick/AltFunctionXML.h"

#include "XML/Parsers/Attributes.h"
#include "kit/Log.h"

namespace XML {

AltFunctionXML::AltFunctionXML() : JoystickFunctionXML("AltFunction", "AltFunction Unknown child tag: %s LINE: %i") {}

bool AltFunctionXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    bool numbered = false;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        if (IsNamed(attribute, "Number")) {
            numbered = true;
            result = ReadByte(attribute, m_Number, XML_REPORT_SITE, PropertyFailure("Number")) && result;
        }
    }
    if (!numbered)
        kit::Log::Error("AltFunction without Number  LINE: %i", LineOf(node));
    if (m_Number == 0)
        kit::Log::Error("AltFunction number 0 is the main function  LINE: %i", LineOf(node));
    // The base parse runs even when Number failed, so the children are still read and reported.
    return JoystickFunctionXML::PopulateFromXML(node) && result;
}

} // namespace XML
