#include "XML/Parsers/Logic/NotXML.h"

#include "behaviours/Not.h"

namespace XML {

// Configures the "Not" block through LogicBlockXML; MakeGate turns the block's number into a new
// Not behaviour.
NotXML::NotXML() : LogicBlockXML("Not", "XML_NOT", "NotXML unknown child tag: %s  LINE: %i", false) {}

std::shared_ptr<SystemBehavior> NotXML::MakeGate(unsigned char number) const { return std::make_shared<Not>(number); }

} // namespace XML
