#pragma once

#include "XML/Parsers/SignalConsumers.h"
#include "XML/SingleXMLParser.h"

#include <memory>
#include <string>

class SystemBehavior;

namespace XML {

// A numbered gate of the "Logic" section. The behaviour-creation pass creates the gate,
// whose output is the in-process item of the block name (for example "XML_OR7"); the
// children consume that output: generic input elements and valve outputs (usage
// Switch). The gate's inputs come from logic input elements elsewhere in the file.
class LogicBlockXML : public SingleXMLParser {
public:
    // "Number" and "Name" (kept, unused), then the consumers.
    bool PopulateFromXML(const xmlNode* node) override;
    // The received prefix and flag are not used: the consumers get the block name, local.
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void BuildBehaviors(SystemBehaviorList* behaviours) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;

    unsigned char GetNumber() const { return m_Number; }
    std::string GetBlockName() const { return m_Stem + std::to_string(m_Number); }
    std::string GetName() const { return m_Name; }
    const SignalConsumers& GetConsumers() const { return m_Consumers; }

protected:
    // keepAll: every consumer is kept (the splitter), else the last of each kind.
    LogicBlockXML(const std::string& element, const std::string& stem, const char* unknownChildFormat, bool keepAll);
    ~LogicBlockXML() = default;
    LogicBlockXML(const LogicBlockXML&) = delete;
    LogicBlockXML& operator=(const LogicBlockXML&) = delete;

    // The gate of the block's kind with the block's number.
    virtual std::shared_ptr<SystemBehavior> MakeGate(unsigned char number) const = 0;

private:
    std::string m_Stem;
    const char* m_UnknownChildFormat;
    unsigned char m_Number = 0;
    std::string m_Name;
    SignalConsumers m_Consumers;
};

} // namespace XML
