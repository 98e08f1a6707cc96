#pragma once

#include "XML/Parsers/EmptySectionXML.h"

namespace XML {

// The "Truck" section; its contents are not read yet.
class J1939XML : public EmptySectionXML {
public:
    J1939XML() : EmptySectionXML("Truck") {}
};

} // namespace XML
