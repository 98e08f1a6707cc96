#pragma once

#include "XML/SingleXMLParser.h"
#include "behaviours/BehaviorVisitor.h"

#include <string>

namespace XML {

// A generic input element that makes the data item its parent names (the prefix, with
// the local flag) an input of every gate of one kind that carries its number. It acts
// in the link pass only, when every gate exists.
class LogicInputXML : public SingleXMLParser, public BehaviorVisitor {
public:
    // "Number" (and "Connection" where the kind has it, kept unused), read as unsigned
    // numbers; other attributes and children are passed over.
    bool PopulateFromXML(const xmlNode* node) override;
    // Walks the behaviour list with this visitor.
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;

    unsigned int GetNumber() const { return m_Number; }
    unsigned int GetConnection() const { return m_Connection; }

protected:
    // connectionFailure null: the kind has no "Connection".
    LogicInputXML(const std::string& element, const char* connectionFailure, const char* numberFailure);
    LogicInputXML(const LogicInputXML&) = default;
    LogicInputXML& operator=(const LogicInputXML&) = default;
    ~LogicInputXML() = default;

    // Hands the item to the gate when it carries the number (full 32 bits compared).
    template <typename Gate, typename Attach>
    void Feed(Gate& gate, Attach attach)
    {
        if (gate.HasNumber(m_Number))
            (gate.*attach)(m_ItemName, m_Local);
    }

private:
    const char* m_ConnectionFailure;
    const char* m_NumberFailure;
    bool m_Local = false;
    unsigned int m_Connection = 0;
    unsigned int m_Number = 0;
    std::string m_ItemName;
};

} // namespace XML
