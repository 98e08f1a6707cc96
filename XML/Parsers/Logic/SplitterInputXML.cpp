/*
 * Connects a SplitterInput item to a Splitter by passing Splitter::SetInput to Feed.
 */
#include "XML/Parsers/Logic/SplitterInputXML.h"

#include "behaviours/Splitter.h"

namespace XML {

void SplitterInputXML::VisitSplitter(Splitter& gate) { Feed(gate, &Splitter::SetInput); }

} // namespace XML
