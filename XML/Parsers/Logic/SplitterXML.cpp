/*
 * Configures the "Splitter" block through LogicBlockXML, passing true where Not and Or pass false;
 * MakeGate makes a new Splitter for the number.
 */
#include "XML/Parsers/Logic/SplitterXML.h"

#include "behaviours/Splitter.h"

namespace XML {

SplitterXML::SplitterXML() : LogicBlockXML("Splitter", "XML_SPLITTER", "SplitterXML unknown child tag: %s  LINE: %i", true) {}

std::shared_ptr<SystemBehavior> SplitterXML::MakeGate(unsigned char number) const { return std::make_shared<Splitter>(number); }

} // namespace XML
