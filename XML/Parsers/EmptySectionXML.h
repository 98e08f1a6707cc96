#pragma once

#include "XML/XMLContainer.h"

#include <string>

namespace XML {

// A section whose contents this program does not read yet: the reader knows the
// section, so it is not reported as unknown, and nothing is built from it.
class EmptySectionXML : public XMLContainer {
public:
    bool PopulateFromXML(const xmlNode*) override { return true; }
    void Build(SystemBehaviorList*, SystemModuleList*) override {}

protected:
    explicit EmptySectionXML(const std::string& name) : XMLContainer(name) {}
};

} // namespace XML
