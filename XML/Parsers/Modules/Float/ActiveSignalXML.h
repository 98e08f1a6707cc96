#pragma once

#include "XML/Parsers/Modules/Float/FloatOutputGroupXML.h"

namespace XML {

// "ActiveSignal": the valve output (switched, usage OnOff) and the input element that
// follow an owner's active signal, the item of the received prefix followed by "_AS"
// (below a float, the float's active-signal item); at most one of each, the last.
class ActiveSignalXML : public FloatOutputGroupXML {
public:
    ActiveSignalXML();
};

} // namespace XML
