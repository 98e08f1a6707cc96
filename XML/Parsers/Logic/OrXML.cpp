/*
 * Configures the "Or" block through LogicBlockXML; MakeGate turns the block's number into a new Or
 * behaviour.
 */
#include "XML/Parsers/Logic/OrXML.h"

#include "behaviours/Or.h"

namespace XML {

OrXML::OrXML() : LogicBlockXML("Or", "XML_OR", "OrXML unknown child tag: %s  LINE: %i", false) {}

std::shared_ptr<SystemBehavior> OrXML::MakeGate(unsigned char number) const { return std::make_shared<Or>(number); }

} // namespace XML
