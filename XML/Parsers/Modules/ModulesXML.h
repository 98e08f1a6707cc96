#pragma once

#include "XML/Parsers/EmptySectionXML.h"

namespace XML {

// The "Modules" section; its contents are not read yet.
class ModulesXML : public EmptySectionXML {
public:
    ModulesXML() : EmptySectionXML("Modules") {}
};

} // namespace XML
