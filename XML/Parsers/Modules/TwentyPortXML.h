#pragma once

#include "XML/Parsers/Modules/InputModuleXML.h"

namespace XML {

// "TwentyPort": a 20-port valve module. Its inputs name their items after "20P<n>"; the
// module gets only its name, the valve outputs are bound by "ValveOutput" elements.
class TwentyPortXML : public InputModuleXML {
public:
    TwentyPortXML();

    void VisitTwentyPortValveModule(TwentyPortValveModule& module) override;
};

} // namespace XML
