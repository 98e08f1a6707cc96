#pragma once

#include "XML/Parsers/Modules/InputModuleXML.h"

namespace XML {

// "TenPort": a 10-port valve module. Its inputs name their items after "10P<n>"; the
// module gets only its name, the valve outputs are bound by "ValveOutput" elements.
class TenPortXML : public InputModuleXML {
public:
    TenPortXML();

    void VisitTenPortValveModule(TenPortValveModule& module) override;
};

} // namespace XML
