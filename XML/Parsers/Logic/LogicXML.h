#pragma once

#include "XML/Parsers/EmptySectionXML.h"

namespace XML {

// The "Logic" section; its contents are not read yet.
class LogicXML : public EmptySectionXML {
public:
    LogicXML() : EmptySectionXML("Logic") {}
};

} // namespace XML
