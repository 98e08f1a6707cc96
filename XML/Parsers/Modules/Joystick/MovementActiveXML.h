#pragma once

#include "XML/Parsers/SignalConsumers.h"
#include "XML/SingleXMLParser.h"

#include <memory>
#include <string>

namespace XML {

// "MovementActive" of a joystick function: routes the function's moving item (function
// prefix + "_Moving") to one valve output, switched on and off (usage OnOff), and to one
// generic input element. A later child of either kind replaces the earlier one.
class MovementActiveXML : public SingleXMLParser {
public:
    MovementActiveXML();

    // Other children are logged and skipped; always true.
    bool PopulateFromXML(const xmlNode* node) override;
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;
    std::string GetPrefix() const override { return "_Moving"; }

    // The valve output and the generic input element, at most one of each.
    const SignalConsumers& GetConsumers() const { return m_Consumers; }

private:
    SignalConsumers m_Consumers;
};

} // namespace XML
