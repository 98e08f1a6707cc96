#pragma once

#include "XML/Parsers/SignalConsumers.h"
#include "XML/SingleXMLParser.h"

#include <memory>
#include <string>

namespace XML {

// "Pushbutton" of a TZLR joystick. An "Interlock" button only sets the joystick's bit of
// the module's interlock mask. A "State" button publishes its state under the
// joystick's name followed by "_PB" (TZLR1_JS2_PB); its one valve output follows that
// item on and off (usage Switch) and its one generic input element takes it as input.
// A button of any other type does nothing.
class PushbuttonXML : public SingleXMLParser {
public:
    PushbuttonXML();

    // "Type" (unreadable: "<what> -- XML Property: Type", false), then the children; a
    // later child of a kind replaces the earlier one, others are logged and skipped.
    bool PopulateFromXML(const xmlNode* node) override;
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;
    std::string GetPrefix() const override { return "_PB"; }

    bool IsInterlock() const { return m_Type == "Interlock"; }
    const std::string& GetType() const { return m_Type; }
    // The valve output and the generic input element, at most one of each.
    const SignalConsumers& GetConsumers() const { return m_Consumers; }

protected:
    // A button of the same shape under another element name.
    explicit PushbuttonXML(const std::string& element);

private:
    bool IsState() const { return m_Type == "State"; }

    std::string m_Type;
    SignalConsumers m_Consumers;
};

} // namespace XML
