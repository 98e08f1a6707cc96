#pragma once

#include "XML/SingleXMLParser.h"

#include <memory>
#include <string>

namespace XML {

class SpreaderOutputChainXML;
class ValveOutputXML;

// "SpreaderOutput": the output duty of a spreading function ("<stem>OutputDC", local)
// drives a valve output with the function's usage code, and may be forwarded to
// another function by an output chain.
class SpreaderOutputXML : public SingleXMLParser {
public:
    SpreaderOutputXML();
    ~SpreaderOutputXML();

    // A Type without an output item is logged and gives false; its code is kept and the
    // passes still use it (with an empty item name).
    bool PopulateFromXML(const xmlNode* node) override;
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void BuildBehaviors(SystemBehaviorList* behaviours) override;
    void UpdateBehaviors(SystemBehaviorList*, std::string, bool) override {}

    int GetUsage() const { return m_Usage; }
    const std::string& GetItemName() const { return m_ItemName; }
    const std::shared_ptr<SpreaderOutputChainXML>& GetChain() const { return m_Chain; }
    const std::shared_ptr<ValveOutputXML>& GetValve() const { return m_Valve; }

private:
    int m_Usage = 0;
    std::string m_ItemName;
    std::shared_ptr<SpreaderOutputChainXML> m_Chain;
    std::shared_ptr<ValveOutputXML> m_Valve;
};

} // namespace XML
