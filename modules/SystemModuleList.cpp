#include "modules/SystemModuleList.h"

#include <utility>

SystemModuleList::SystemModuleList()
{
    Add(std::make_shared<Module>(HubPartNumber, 1, "Hub"));
    Add(std::make_shared<Module>(OperatorInterfacePartNumber, 1, "Operator Interface"));
    Add(std::make_shared<Module>(SimulatorPartNumber, 1, "Simulator"));
}

void SystemModuleList::Add(std::shared_ptr<Module> module)
{
    m_Modules.push_back(std::move(module));
}

void SystemModuleList::Accept(ModuleVisitor& visitor)
{
    for (const auto& module : m_Modules)
        module->Accept(visitor);
}

bool SystemModuleList::Contains(unsigned int partNumber, unsigned int moduleNumber) const
{
    for (const auto& module : m_Modules)
        if (module->GetPartNumber() == partNumber && module->GetModuleNumber() == moduleNumber)
            return true;
    return false;
}

std::shared_ptr<Module> SystemModuleList::GetHubModule() const
{
    for (const auto& module : m_Modules)
        if (module->GetPartNumber() == HubPartNumber)
            return module;
    return nullptr;
}
