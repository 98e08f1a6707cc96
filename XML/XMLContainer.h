#pragma once

#include "XML/SingleXMLParser.h"

#include <string>

// A top-level section of the configuration file. The naming passes do nothing unless
// the section needs them; Build runs the section's module and behaviour-creation
// passes, in the order the section needs.
class XMLContainer : public SingleXMLParser {
public:
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;
    virtual void Build(SystemBehaviorList* behaviours, SystemModuleList* modules) = 0;

protected:
    explicit XMLContainer(const std::string& name);
    ~XMLContainer() = default;
};
