#pragma once

#include "XML/Parsers/EmptySectionXML.h"

namespace XML {

// The "Spreader" section; its contents are not read yet.
class SpreaderXML : public EmptySectionXML {
public:
    SpreaderXML() : EmptySectionXML("Spreader") {}
};

} // namespace XML
