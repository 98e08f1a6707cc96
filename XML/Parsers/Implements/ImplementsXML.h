#pragma once

#include "XML/XMLContainer.h"

#include <list>
#include <memory>

namespace XML {

class ImplementXML;

// The "Implements" section: the implements of the truck, each handed to the implement
// supervisor in document order. Children other than "Implement" are passed over
// silently.
class ImplementsXML : public XMLContainer {
public:
    ImplementsXML();
    ~ImplementsXML();

    bool PopulateFromXML(const xmlNode* node) override;
    // Declares the feature items that are missing (false / 0), runs every implement's
    // module pass (so every active module exists), then builds the implements.
    void Build(SystemBehaviorList* behaviours, SystemModuleList* modules) override;
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;

    const std::list<std::shared_ptr<ImplementXML>>& GetImplements() const { return m_Implements; }

private:
    std::list<std::shared_ptr<ImplementXML>> m_Implements;
};

} // namespace XML
