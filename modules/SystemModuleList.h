#pragma once

#include "modules/Module.h"

#include <cstddef>
#include <list>
#include <memory>

class ModuleVisitor;

// The modules the system works with, in order: always the hub, the operator
// interface and the simulator module first, then the configured modules.
class SystemModuleList {
public:
    static constexpr unsigned int HubPartNumber = 3324476;
    static constexpr unsigned int OperatorInterfacePartNumber = 3308732;
    static constexpr unsigned int SimulatorPartNumber = 3325481;

    SystemModuleList();
    SystemModuleList(const SystemModuleList&) = delete;
    SystemModuleList& operator=(const SystemModuleList&) = delete;

    // Appends a configured module.
    void Add(std::shared_ptr<Module> module);

    // Passes the visitor to every module in list order.
    void Accept(ModuleVisitor& visitor);
    bool Contains(unsigned int partNumber, unsigned int moduleNumber) const;
    // The first hub module.
    std::shared_ptr<Module> GetHubModule() const;

    std::size_t Size() const { return m_Modules.size(); }
    const std::list<std::shared_ptr<Module>>& Modules() const { return m_Modules; }

private:
    std::list<std::shared_ptr<Module>> m_Modules;
};
