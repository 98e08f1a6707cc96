/*
 * Parses a "Panic" element's Direction, Name and Number attributes and its "PanicFunction"
 * children into entries for a panic. Two file-local helpers read a direction or a number and fold
 * read failures into the caller's result flag. Their return values tell the caller whether to mark
 * the value as given. Entries are kept only when both parts were read, and the given flags let
 * SingleJoystickXML skip an incomplete panic.
 */
#include "XML/Parsers/Modules/Joystick/PanicXML.h"

#include "XML/ConfigNameTables.h"
#include "XML/Parsers/Attributes.h"
#include "kit/Log.h"

namespace XML {

namespace {

// Reads a "Direction" attribute: true with the orientation when it names one; an
// "Unassigned" one is logged with unassigned at notice priority.
bool ReadDirection(const xmlAttr* attribute, Orientation& out, bool& result, const char* unassigned)
{
    std::string text;
    // A read failure clears result; "Unassigned" below returns false without touching result, so
    // it is not counted as an error.
    if (!ReadText(attribute, text, XML_REPORT_SITE, PropertyFailure("Direction"))) {
        result = false;
        return false;
    }
    if (text == "Unassigned") {
        kit::Log::Notice("%s", unassigned);
        return false;
    }
    // out is written only after a successful read and a name other than "Unassigned".
    out = static_cast<Orientation>(DirectionFromName(text));
    return true;
}

// Reads a "Number" attribute; true when its text could be read (converted or not).
bool ReadNumber(const xmlAttr* attribute, std::uint8_t& out, bool& result)
{
    // Only a failed read clears result; nothing here checks the value's range.
    if (ReadByte(attribute, out, XML_REPORT_SITE, PropertyFailure("Number")))
        return true;
    result = false;
    return false;
}

} // namespace

PanicXML::PanicXML() : SingleXMLParser("Panic") {}

bool PanicXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        if (IsNamed(attribute, "Direction")) {
            // The flag is set only on success. A repeated Direction overwrites the earlier one,
            // and a later failure keeps the earlier flag.
            if (ReadDirection(attribute, m_Direction, result, "Panic XML - direction unspecified!"))
                m_DirectionGiven = true;
        } else if (IsNamed(attribute, "Name")) {
            // ReadText comes first so it runs even when result is already false.
            result = ReadText(attribute, m_Name, XML_REPORT_SITE, PropertyFailure("Name")) && result;
        } else if (IsNamed(attribute, "Number")) {
            if (ReadNumber(attribute, m_Number, result))
                m_NumberGiven = true;
        }
    }

    // Children are walked directly; text and comment nodes are skipped.
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        if (std::string(NameOf(child)) != "PanicFunction") {
            // An unknown child is logged but does not make the result false.
            kit::Log::Error("Panic unknown child tag: %s  LINE: %i", NameOf(child), LineOf(child));
            continue;
        }
        // Each entry starts from number 0 and Backward, but is kept only when both attributes were
        // read.
        PanicFunctionEntry entry{0, Orientation::Backward};
        bool directionSeen = false;
        bool numberSeen = false;
        for (const xmlAttr* attribute = child->properties; attribute; attribute = attribute->next) {
            if (IsNamed(attribute, "Direction")) {
                if (ReadDirection(attribute, entry.orientation, result, "PanicFunction XML - direction unspecified!"))
                    directionSeen = true;
            } else if (IsNamed(attribute, "Number")) {
                if (ReadNumber(attribute, entry.number, result))
                    numberSeen = true;
            }
        }
        // An incomplete "PanicFunction" is dropped silently, with the result unchanged.
        if (directionSeen && numberSeen)
            m_Functions.push_back(entry);
    }
    return result;
}

} // namespace XML
