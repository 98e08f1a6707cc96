#pragma once

#include "XML/Parsers/SignalConsumers.h"
#include "XML/SingleXMLParser.h"

#include <string>

namespace XML {

// "ActiveSignal" and "InactiveSignal": the owner's state item (the received prefix
// followed by "_AS" or "_IS": "Implement2_AS" below implement 2, "<...>_FLT_AS" below a
// float) drives a valve output on/off or feeds a generic input element. It creates no
// item itself.
class StateSignalXML : public SingleXMLParser {
public:
    // Unknown children are logged; always true.
    bool PopulateFromXML(const xmlNode* node) override;
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;
    std::string GetPrefix() const override { return m_Suffix; }

    const SignalConsumers& GetChildren() const { return m_Children; }

protected:
    StateSignalXML(const char* element, const char* suffix);

private:
    std::string m_Suffix;
    std::string m_UnknownChild;
    SignalConsumers m_Children;
};

class ActiveSignalXML : public StateSignalXML {
public:
    ActiveSignalXML() : StateSignalXML("ActiveSignal", "_AS") {}
};

class InactiveSignalXML : public StateSignalXML {
public:
    InactiveSignalXML() : StateSignalXML("InactiveSignal", "_IS") {}
};

} // namespace XML
