#pragma once

class Module;

// Walks the module list (SystemModuleList::Accept) and sees every module in list order.
class ModuleVisitor {
public:
    virtual ~ModuleVisitor() = default;
    virtual void Visit(Module& module) = 0;
};
