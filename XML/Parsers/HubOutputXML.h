#pragma once

#include "XML/SingleXMLParser.h"
#include "modules/ModuleVisitor.h"

#include <string>

namespace XML {

// "HubOutput", a generic input element: the hub output of its number follows the bool
// data item that the parent names (its prefix, with its local flag).
class HubOutputXML : public SingleXMLParser, public ModuleVisitor {
public:
    HubOutputXML();

    // "Output" and "Name" (which is kept and not used).
    bool PopulateFromXML(const xmlNode* node) override;
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList*, std::string, bool) override {}

    void VisitHubModule(HubModule& hub) override;

    unsigned char GetOutput() const { return m_Output; }

private:
    bool m_Local = false;
    unsigned char m_Output = 0;
    std::string m_Name;
    std::string m_ItemName;
};

} // namespace XML
