#pragma once

#include "XML/Parsers/SignalConsumers.h"
#include "XML/SingleXMLParser.h"

#include <string>

namespace XML {

// "J1939Status": one status of the vehicle's J1939 bus, kept by the frame decoder in
// a data-store item, used by the last generic input child and the last valve output
// child (usage Switch). A known "Type" also switches the decoder's gear handling on
// ("J1939_GearEnabled").
class J1939StatusXML : public SingleXMLParser {
public:
    J1939StatusXML();

    // "Type", then the consumers. A status without a known Type has no item: its
    // children are kept but not bound, and that is logged once.
    bool PopulateFromXML(const xmlNode* node) override;
    // The consumers get the status item, not local; the received prefix is not used.
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;

    const std::string& GetItemName() const { return m_ItemName; }
    const SignalConsumers& GetConsumers() const { return m_Consumers; }

private:
    std::string m_ItemName;
    SignalConsumers m_Consumers;
};

} // namespace XML
