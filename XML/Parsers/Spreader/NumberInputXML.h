#pragma once

#include "behaviours/BehaviorVisitor.h"
#include "XML/SingleXMLParser.h"

#include <string>

namespace XML {

// A usage element that makes its signal the input of the behaviours of the number its
// "Number" attribute gives (any unsigned int; "-1" is 4294967295). In the link pass
// every behaviour of the class with that number is bound.
class NumberInputXML : public SingleXMLParser, public BehaviorVisitor {
public:
    // A number that does not convert is reported by the conversion and gives 0; an
    // attribute without text is a fatal report and false.
    bool PopulateFromXML(const xmlNode* node) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;

    unsigned int GetNumber() const { return m_Number; }

protected:
    explicit NumberInputXML(const char* element) : SingleXMLParser(element) {}

    const std::string& ItemName() const { return m_ItemName; }
    bool Local() const { return m_Local; }

private:
    unsigned int m_Number = 0;
    std::string m_ItemName;
    bool m_Local = false;
};

} // namespace XML
