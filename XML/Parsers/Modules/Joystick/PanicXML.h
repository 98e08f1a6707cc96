#pragma once

#include "XML/SingleXMLParser.h"
#include "behaviours/Orientation.h"

#include <cstdint>
#include <list>
#include <string>

namespace XML {

// One "PanicFunction" of a panic: the joystick function it drives and in which direction.
struct PanicFunctionEntry {
    std::uint8_t number;
    Orientation orientation;
};

// A "Panic" of a joystick element: while active, the stick value of its direction drives
// the listed functions in their listed directions. A panic is only made when both its
// "Direction" (not "Unassigned") and its "Number" were given.
class PanicXML : public SingleXMLParser {
public:
    PanicXML();

    // An unreadable attribute is reported as "<what> -- XML Property: <name>", leaves
    // its flag unchanged and makes the result false; "Unassigned" is a notice. A
    // "PanicFunction" adds an entry only when it has both a number and a direction.
    bool PopulateFromXML(const xmlNode* node) override;
    void UpdateBehaviors(SystemBehaviorList*, std::string, bool) override {}

    bool IsComplete() const { return m_DirectionGiven && m_NumberGiven; }
    Orientation GetDirection() const { return m_Direction; }
    std::string GetName() const { return m_Name; }
    std::uint8_t GetNumber() const { return m_Number; }
    std::list<PanicFunctionEntry> GetFunctions() const { return m_Functions; }

private:
    bool m_DirectionGiven = false;
    bool m_NumberGiven = false;
    std::uint8_t m_Number = 0;
    std::string m_Name;
    Orientation m_Direction = Orientation::Backward;
    std::list<PanicFunctionEntry> m_Functions;
};

} // namespace XML
