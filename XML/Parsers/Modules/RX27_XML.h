#pragma once

#include "XML/Parsers/Modules/InputModuleXML.h"

namespace XML {

// "RX27": the four-input module. Its visit sets the input kinds: analog inputs first
// (Voltage exactly 32 makes a current input, any other value a voltage input), then
// feedback inputs, then "State"/"Inverted State" inputs, so that a later kind
// overrides an earlier one of the same number.
class RX27_XML : public InputModuleXML {
public:
    RX27_XML();

    void VisitRX27InputModule(RX27InputModule& module) override;
};

} // namespace XML
