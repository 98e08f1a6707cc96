/*
 * During the behaviour-list walk, feeds the element's item to each visited And gate through
 * And::AddInput, subject to the number check in Feed.
 */
#include "XML/Parsers/Logic/AndInputXML.h"

#include "behaviours/And.h"

namespace XML {

void AndInputXML::VisitAnd(And& gate) { Feed(gate, &And::AddInput); }

} // namespace XML
