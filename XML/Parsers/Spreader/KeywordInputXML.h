#pragma once

#include "behaviours/BehaviorVisitor.h"
#include "behaviours/SystemBehaviorList.h"
#include "XML/Parsers/ElementReading.h"
#include "XML/SingleXMLParser.h"
#include "kit/Log.h"

#include <string>

namespace XML {

// A usage element that makes its signal the input of the built-in behaviour whose key
// it names: the key is read from one attribute and must be a key of the behaviour's
// kinds (exact bytes). In the link pass every behaviour of the class whose key equals
// it gets the signal's item and local flag.
template <typename Behaviour>
class KeywordInputXML : public SingleXMLParser, public BehaviorVisitor {
public:
    // An unknown key is reported (see ReportUnknown) and keeps the earlier one; an
    // attribute without text gives false without a report.
    bool PopulateFromXML(const xmlNode* node) override
    {
        return ReadEachText(node, m_Attribute, [&](const std::string& text) {
            if (Behaviour::Kinds().count(text) == 0) {
                ReportUnknown(text, node);
                return false;
            }
            m_Keyword = text;
            return true;
        });
    }

    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override
    {
        m_Local = local;
        m_ItemName = prefix;
        behaviours->Accept(*this);
    }

    const std::string& GetKeyword() const { return m_Keyword; }

protected:
    // unknownMessage is logged followed by the unknown text.
    KeywordInputXML(const char* element, const char* attribute, const char* unknownMessage)
        : SingleXMLParser(element), m_Attribute(attribute), m_UnknownMessage(unknownMessage)
    {
    }

    virtual void ReportUnknown(const std::string& text, const xmlNode* node)
    {
        kit::Log::Error("%s%s  LINE: %i", m_UnknownMessage, text.c_str(), LineOf(node));
    }

    // The visit of the element's behaviour class.
    void Bind(Behaviour& behaviour)
    {
        if (behaviour.Matches(m_Keyword))
            behaviour.SetInput(m_ItemName, m_Local);
    }

private:
    const char* m_Attribute;
    const char* m_UnknownMessage;
    std::string m_Keyword;
    std::string m_ItemName;
    bool m_Local = false;
};

} // namespace XML
