#pragma once

#include "XML/SingleXMLParser.h"

namespace XML {

// "HeaderBar": creates the display warning "XMLWarning_<Number>" (Number taken as a
// byte: 300 is 44).
class HeaderBarXML : public SingleXMLParser {
public:
    HeaderBarXML() : SingleXMLParser("HeaderBar") {}

    bool PopulateFromXML(const xmlNode* node) override;
    void BuildBehaviors(SystemBehaviorList* behaviours) override;
    void UpdateBehaviors(SystemBehaviorList*, std::string, bool) override {}

    unsigned char GetNumber() const { return m_Number; }

private:
    unsigned char m_Number = 0;
};

} // namespace XML
