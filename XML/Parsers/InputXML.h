#pragma once

#include "XML/Parsers/SignalConsumers.h"
#include "XML/SingleXMLParser.h"

#include <string>

namespace XML {

// "Input": a digital input of a module. Its item is the module's prefix followed by
// "_IN<n>"; the last generic input child and the last valve output child consume it.
class InputXML : public SingleXMLParser {
public:
    InputXML();

    // "Number" and "Type" (kept as written), then the consumers.
    bool PopulateFromXML(const xmlNode* node) override;
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;
    std::string GetPrefix() const override;

    unsigned char GetNumber() const { return m_Number; }
    std::string GetType() const { return m_Type; }
    const SignalConsumers& GetConsumers() const { return m_Consumers; }

private:
    unsigned char m_Number = 0;
    std::string m_Type;
    SignalConsumers m_Consumers;
};

} // namespace XML
