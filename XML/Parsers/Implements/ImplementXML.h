#pragma once

#include "XML/SingleXMLParser.h"

#include <list>
#include <memory>
#include <string>

namespace XML {

class ActiveSignalXML;
class ApplicationXML;
class ImplementModuleXML;
class InactiveSignalXML;

// "Implement": one implement of the truck, with its modules, features and state
// signals. Its items are named "Implement<Number>...".
class ImplementXML : public SingleXMLParser {
public:
    ImplementXML();
    ~ImplementXML();

    // An unknown child is logged and gives false.
    bool PopulateFromXML(const xmlNode* node) override;
    // The modules' pass (creating them), then the signals'.
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;
    std::string GetPrefix() const override;

    // Makes the implement with the listed modules of its active modules and the items of
    // its features, and hands it to the implement supervisor of the context. Without a
    // supervisor the implement is dropped and that is logged.
    void BuildImplement(SystemModuleList* modules);

    const std::string& GetImplementName() const { return m_Name; }
    unsigned char GetNumber() const { return m_Number; }

private:
    std::string m_Name;
    unsigned char m_Number = 0;
    std::shared_ptr<ActiveSignalXML> m_ActiveSignal;
    std::list<std::shared_ptr<ApplicationXML>> m_Applications;
    std::list<std::shared_ptr<ImplementModuleXML>> m_Modules;
    std::shared_ptr<InactiveSignalXML> m_InactiveSignal;
};

} // namespace XML
