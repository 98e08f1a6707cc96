#pragma once

#include "XML/Parsers/Modules/InputModuleXML.h"

namespace XML {

// "WQE": the direct-application module. Its visit sets the input kinds: the
// "State"/"Inverted State" inputs, then the feedback inputs, so that a feedback input
// overrides a digital input of the same number. It takes no analog inputs.
class WQE_XML : public InputModuleXML {
public:
    WQE_XML();

    void VisitDirectModule(DirectModule& module) override;
};

} // namespace XML
