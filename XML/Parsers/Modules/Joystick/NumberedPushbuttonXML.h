#pragma once

#include "XML/Parsers/SignalConsumers.h"
#include "XML/SingleXMLParser.h"

#include <cstdint>
#include <string>

namespace XML {

// "Pushbutton" with a "Number" on an "Oxvel" grip or a "VarkstellSingle" module. A
// "State" button's item is the module prefix followed by "_PB<Number>" (Oxvel1_PB10),
// the state the module publishes: its one valve output follows it (usage Switch) and
// its one generic input element takes it as input. Any other type does nothing.
class NumberedPushbuttonXML : public SingleXMLParser {
public:
    NumberedPushbuttonXML();

    // "Number" (unreadable: "<what> -- XML LINE: <line> Number"; absent: 0 and the error
    // line "Pushbutton without Number  LINE: <line>"), "Type" (unreadable: "<what> -- XML
    // Property: Type"), each failure giving false; then the children, the last of each
    // kind kept, others logged "[Numbered]Pushbutton unknown child tag: %s  LINE: %i".
    bool PopulateFromXML(const xmlNode* node) override;
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;
    std::string GetPrefix() const override { return "_PB" + std::to_string(m_Number); }

    std::uint8_t GetNumber() const { return m_Number; }
    const std::string& GetType() const { return m_Type; }
    const SignalConsumers& GetConsumers() const { return m_Consumers; }

private:
    bool IsState() const { return m_Type == "State"; }

    std::uint8_t m_Number = 0;
    std::string m_Type;
    SignalConsumers m_Consumers;
};

} // namespace XML
