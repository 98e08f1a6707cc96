#pragma once

#include "XML/Parsers/SignalConsumers.h"
#include "XML/SingleXMLParser.h"

#include <string>

namespace XML {

// A status or state item of the spreading functions, chosen by the Type keyword, that
// drives a valve output (with the element's usage code) or feeds a generic input
// element. Without an item name (unknown Type) the children are not bound and, when
// there are any, that is logged once.
class SpreaderSignalXML : public SingleXMLParser {
public:
    bool PopulateFromXML(const xmlNode* node) override;
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;

    const std::string& GetItemName() const { return m_ItemName; }
    bool IsLocal() const { return m_Local; }
    const SignalConsumers& GetChildren() const { return m_Children; }

protected:
    // unknownChild: the format of the unknown-child message (name, line).
    SpreaderSignalXML(const char* element, int valveUsage, const char* unknownChild);

    // Sets the item name and local flag of a known Type; logs an unknown one and gives
    // false.
    virtual bool TakeType(const std::string& text, const xmlNode* node) = 0;

    void SetItem(const std::string& name, bool local)
    {
        m_ItemName = name;
        m_Local = local;
    }

private:
    const char* m_UnknownChild;
    std::string m_ItemName;
    bool m_Local = false;
    SignalConsumers m_Children;
};

// "SpreaderStatus": a data-store status item; a valve output follows it as a switch.
class SpreaderStatusXML : public SpreaderSignalXML {
public:
    SpreaderStatusXML();

protected:
    bool TakeType(const std::string& text, const xmlNode* node) override;
};

// "SpreaderState": a state item, in-process unless it is a directional spinner's; a
// valve output follows it on/off.
class SpreaderStateXML : public SpreaderSignalXML {
public:
    SpreaderStateXML();

protected:
    bool TakeType(const std::string& text, const xmlNode* node) override;
};

} // namespace XML
