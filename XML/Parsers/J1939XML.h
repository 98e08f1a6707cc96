#pragma once

#include "XML/XMLContainer.h"

#include <list>
#include <memory>

namespace XML {

class J1939StatusXML;

// The "Truck" section: statuses of the vehicle's J1939 bus ("J1939Status") used as
// signals in the configured logic and outputs.
class J1939XML : public XMLContainer {
public:
    J1939XML();
    ~J1939XML();

    // Every "J1939Status" child; any other element is logged with its line and makes
    // the result false.
    bool PopulateFromXML(const xmlNode* node) override;
    void Build(SystemBehaviorList* behaviours, SystemModuleList* modules) override;
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;

    const std::list<std::shared_ptr<J1939StatusXML>>& GetStatuses() const { return m_Statuses; }

private:
    std::list<std::shared_ptr<J1939StatusXML>> m_Statuses;
};

} // namespace XML
