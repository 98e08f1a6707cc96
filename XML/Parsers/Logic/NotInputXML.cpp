/*
 * Connects a NotInput item to a Not gate by passing Not::SetInput to Feed.
 */
#include "XML/Parsers/Logic/NotInputXML.h"

#include "behaviours/Not.h"

namespace XML {

void NotInputXML::VisitNot(Not& gate) { Feed(gate, &Not::SetInput); }

} // namespace XML
