#pragma once

#include "XML/SingleXMLParser.h"

namespace XML {

// "ActiveModule" of an implement: the module (Part description, Module number) that
// belongs to it. The module pass creates the module when the list lacks it.
class ImplementModuleXML : public SingleXMLParser {
public:
    ImplementModuleXML() : SingleXMLParser("ActiveModule") {}

    bool PopulateFromXML(const xmlNode* node) override;
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList*, std::string, bool) override {}

    unsigned int GetPart() const { return m_Part; }
    unsigned char GetModule() const { return m_Module; }

private:
    unsigned int m_Part = 0;
    unsigned char m_Module = 0;
};

} // namespace XML
