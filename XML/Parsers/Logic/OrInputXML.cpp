/*
 * Connects an OrInput item to an Or gate by passing Or::AddInput to Feed.
 */
#include "XML/Parsers/Logic/OrInputXML.h"

#include "behaviours/Or.h"

namespace XML {

void OrInputXML::VisitOr(Or& gate) { Feed(gate, &Or::AddInput); }

} // namespace XML
