/*
 * Gives sections empty naming passes, leaving Build to run the passes each section needs.
 */
#include "XML/XMLContainer.h"

XMLContainer::XMLContainer(const std::string& name) : SingleXMLParser(name) {}

void XMLContainer::BuildModules(SystemModuleList*, std::string, bool) {}

void XMLContainer::UpdateBehaviors(SystemBehaviorList*, std::string, bool) {}
