#pragma once

#include "XML/Parsers/EmptySectionXML.h"

namespace XML {

// The "Implements" section; its contents are not read yet.
class ImplementsXML : public EmptySectionXML {
public:
    ImplementsXML() : EmptySectionXML("Implements") {}
};

} // namespace XML
