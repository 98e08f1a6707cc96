#include "modules/Module.h"

#include "modules/ModuleVisitor.h"

#include <utility>

Module::Module(unsigned int partNumber, unsigned int moduleNumber, std::string name)
    : m_PartNumber(partNumber), m_ModuleNumber(moduleNumber), m_Name(std::move(name))
{
}

void Module::Accept(ModuleVisitor& visitor)
{
    visitor.Visit(*this);
}
