/*
 * Reads a combo's Name and Number, and the Number of each ComboFunction child, into a list of
 * function numbers.
 */
#include "XML/Parsers/Modules/Joystick/ComboXML.h"

#include "XML/Parsers/Attributes.h"
#include "kit/Log.h"

namespace XML {

ComboXML::ComboXML() : SingleXMLParser("Combo") {}

bool ComboXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    bool numbered = false;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        if (IsNamed(attribute, "Name")) {
            result = ReadText(attribute, m_Name, XML_REPORT_SITE, PropertyFailure("Name")) && result;
        } else if (IsNamed(attribute, "Number")) {
            numbered = true;
            result = ReadByte(attribute, m_Number, XML_REPORT_SITE, PropertyFailure("Number")) && result;
        }
    }
    // A missing Number is only logged; m_Number is left as it was and the result is unaffected.
    if (!numbered)
        kit::Log::Error("Combo without Number  LINE: %i", LineOf(node));

    for (const xmlNode* child = node->children; child; child = child->next) {
        // Text and comment nodes are skipped; an element other than ComboFunction is logged
        // without failing the parse.
        if (child->type != XML_ELEMENT_NODE)
            continue;
        if (std::string(NameOf(child)) != "ComboFunction") {
            kit::Log::Error("Combo unknown child tag: %s  LINE: %i", NameOf(child), LineOf(child));
            continue;
        }
        // Every Number attribute of a ComboFunction is appended, so one without it adds nothing; a
        // failed read appends nothing and turns the result false.
        for (const xmlAttr* attribute = child->properties; attribute; attribute = attribute->next) {
            if (!IsNamed(attribute, "Number"))
                continue;
            std::uint8_t function = 0;
            if (ReadByte(attribute, function, XML_REPORT_SITE, PropertyFailure("Number")))
                m_Functions.push_back(function);
            else
                result = false;
        }
    }
    return result;
}

} // namespace XML
