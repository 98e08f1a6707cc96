/*
 * Configures the shared logic-block parsing for the "And" element, with output stem "XML_AND" and
 * only the last consumer of each kind kept, and makes an And gate carrying the block number.
 */
#include "XML/Parsers/Logic/AndXML.h"

#include "behaviours/And.h"

namespace XML {

AndXML::AndXML() : LogicBlockXML("And", "XML_AND", "AndXML unknown child tag: %s  LINE: %i", false) {}

std::shared_ptr<SystemBehavior> AndXML::MakeGate(unsigned char number) const { return std::make_shared<And>(number); }

} // namespace XML
