/*
 * Registers five element names with GenericInputUsageXML, each paired with a factory for its
 * parser type.
 */
#include "XML/Parsers/LogicUsageKinds.h"

#include "XML/Parsers/GenericInputUsageXML.h"
#include "XML/Parsers/HubOutputXML.h"
#include "XML/Parsers/Logic/AndInputXML.h"
#include "XML/Parsers/Logic/NotInputXML.h"
#include "XML/Parsers/Logic/OrInputXML.h"
#include "XML/Parsers/Logic/SplitterInputXML.h"

#include <memory>

namespace XML {

namespace {

// The lambda captures nothing and makes a new Parser on every call, so two elements of one name
// never share a parser.
template <typename Parser>
void Register(const char* element)
{
    GenericInputUsageXML::RegisterKind(element, [] { return std::make_shared<Parser>(); });
}

} // namespace

void RegisterLogicUsageKinds()
{
    Register<AndInputXML>("AndInput");
    Register<OrInputXML>("OrInput");
    Register<NotInputXML>("NotInput");
    Register<SplitterInputXML>("SplitterInput");
    Register<HubOutputXML>("HubOutput");
}

} // namespace XML
