#pragma once

#include <string>

class ModuleVisitor;

// One CAN module of the vehicle, known by its part number and its module number
// (which of several modules of the same part it is).
class Module {
public:
    Module(unsigned int partNumber, unsigned int moduleNumber, std::string name);
    virtual ~Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    unsigned int GetPartNumber() const { return m_PartNumber; }
    unsigned int GetModuleNumber() const { return m_ModuleNumber; }
    std::string GetName() const { return m_Name; }

    virtual void Accept(ModuleVisitor& visitor);

private:
    unsigned int m_PartNumber;
    unsigned int m_ModuleNumber;
    std::string m_Name;
};
