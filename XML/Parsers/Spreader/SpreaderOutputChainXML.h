#pragma once

#include "XML/SingleXMLParser.h"

namespace XML {

// "SpreaderOutputChain" below a spreader output: the output's duty is forwarded to the
// chained input of the function its Type names (any usage name).
class SpreaderOutputChainXML : public SingleXMLParser {
public:
    SpreaderOutputChainXML() : SingleXMLParser("SpreaderOutputChain") {}

    // An unknown Type is logged and leaves code 0.
    bool PopulateFromXML(const xmlNode* node) override;
    void UpdateBehaviors(SystemBehaviorList*, std::string, bool) override {}

    // Adds a chain from inputUsage (the enclosing output's code) to this chain's code.
    // A chain from or to a usage without proportional output kinds (an unknown Type,
    // "OnOff", "Switch") is dropped with one error line naming the element's line.
    void BuildChain(SystemBehaviorList* behaviours, int inputUsage);

    int GetUsage() const { return m_Usage; }

private:
    int m_Usage = 0;
};

} // namespace XML
