#pragma once

#include "XML/SingleXMLParser.h"

#include <cstdint>
#include <list>
#include <string>

namespace XML {

// A "Combo" of a joystick element: a numbered set of the joystick's functions (its
// "ComboFunction" children, numbers in document order, duplicates kept) that the
// joystick drives together. The joystick element makes the combo from this data.
class ComboXML : public SingleXMLParser {
public:
    ComboXML();

    // An unreadable attribute is reported as "<what> -- XML Property: <name>" and makes
    // the result false; a number that does not convert is reported by the conversion
    // and gives 0. A combo without "Number" is combo 0, logged as "Combo without
    // Number  LINE: <line>". Other children are logged and skipped.
    bool PopulateFromXML(const xmlNode* node) override;
    void UpdateBehaviors(SystemBehaviorList*, std::string, bool) override {}

    std::string GetName() const { return m_Name; }
    std::uint8_t GetNumber() const { return m_Number; }
    std::list<std::uint8_t> GetFunctions() const { return m_Functions; }

private:
    std::uint8_t m_Number = 0;
    std::string m_Name;
    std::list<std::uint8_t> m_Functions;
};

} // namespace XML
