#pragma once

#include "XML/SingleXMLParser.h"
#include "modules/ModuleVisitor.h"

#include <string>

namespace XML {

// "ValveOutput": one port of a valve or direct module follows the data item that the
// parent names (its prefix, with its local flag), driven after the usage code the parent
// sets before the module pass. The module pass creates the module if it is not listed
// yet; a module kind without valve ports is created and nothing is bound.
class ValveOutputXML : public SingleXMLParser, public ModuleVisitor {
public:
    ValveOutputXML();

    // "Part", "Module", "Output" and "Name".
    bool PopulateFromXML(const xmlNode* node) override;
    void SetUsage(int usage) { m_Usage = usage; }
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList*, std::string, bool) override {}

    void VisitDirectModule(DirectModule& module) override;
    void VisitTenPortValveModule(TenPortValveModule& module) override;
    void VisitTwentyPortValveModule(TwentyPortValveModule& module) override;

    unsigned int GetPart() const { return m_Part; }
    unsigned char GetModule() const { return m_Module; }
    unsigned char GetOutput() const { return m_Output; }
    int GetUsage() const { return m_Usage; }
    const std::string& GetOutputName() const { return m_Name; }

private:
    template <typename Valves>
    void Bind(Valves& module);

    bool m_Local = false;
    unsigned int m_Part = 0;
    unsigned char m_Module = 0;
    unsigned char m_Output = 0;
    int m_Usage = 0;
    std::string m_Name;
    std::string m_ItemName;
};

} // namespace XML
