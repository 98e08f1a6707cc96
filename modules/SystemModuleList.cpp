/*
 * Holds the module list and creates modules by part number while the configuration is parsed.
 * AddModule first refuses a duplicate part and module number pair, then picks the constructor in a
 * switch and reports any part that may not be added. The queries walk the list in creation order,
 * either directly or through a visitor.
 */
#include "modules/SystemModuleList.h"

#include "CoreData/FatalError.h"
#include "modules/DirectModule.h"
#include "modules/HubModule.h"
#include "modules/JoystickModule.h"
#include "modules/ListBuildVisitor.h"
#include "modules/OperatorInterfaceModule.h"
#include "modules/OxvelModule.h"
#include "modules/RX27InputModule.h"
#include "modules/SimulatorModule.h"
#include "modules/TenPortValveModule.h"
#include "modules/TwentyPortValveModule.h"

#include <utility>

namespace {

// The part number of the production tester, which is never a module of the truck.
constexpr unsigned int CoreTesterPartNumber = 0;

} // namespace

SystemModuleList::SystemModuleList(KeyEvents keys)
{
    // The three fixed modules go in first, so they lead every walk of the list.
    Add(std::make_shared<HubModule>());
    Add(std::make_shared<OperatorInterfaceModule>(std::move(keys)));
    Add(std::make_shared<SimulatorModule>(SimulatorModule::PartNumber, 1));
}

void SystemModuleList::AddModule(unsigned int partNumber, unsigned int moduleNumber, const std::string& where)
{
    // The duplicate test comes before the switch, so a repeated pair returns quietly even for the
    // hub or part 0 numbers.
    if (Contains(partNumber, moduleNumber))
        return;

    std::shared_ptr<Module> module;
    switch (partNumber) {
    case JoystickModule::TZLRPartNumber:
    case JoystickModule::VarkstellPartNumber:
        module = std::make_shared<JoystickModule>(partNumber, moduleNumber);
        break;
    case DirectModule::PartNumber:
        module = std::make_shared<DirectModule>(moduleNumber);
        break;
    case TwentyPortValveModule::PartNumber:
        module = std::make_shared<TwentyPortValveModule>(partNumber, moduleNumber);
        break;
    case OxvelModule::PartNumber:
        // The grip is built without the requested module number.
        module = std::make_shared<OxvelModule>();
        break;
    case RX27InputModule::PartNumber:
        module = std::make_shared<RX27InputModule>(moduleNumber);
        break;
    case TenPortValveModule::PartNumber:
        module = std::make_shared<TenPortValveModule>(partNumber, moduleNumber);
        break;
    case SimulatorModule::PartNumber:
        module = std::make_shared<SimulatorModule>(partNumber, moduleNumber);
        break;
    case HubModule::PartNumber:
        // where is appended as given, with nothing in between; after the report the function
        // returns and the list is unchanged.
        ReportFatalError("SystemModuleList: Attempt to create another HubModule" + where);
        return;
    case CoreTesterPartNumber:
        ReportFatalError("SystemModuleList: Attempt to create another CoreTesterModule" + where);
        return;
    default:
        ReportFatalError("Creation of unknown Part Number" + where);
        return;
    }
    Add(std::move(module));
}

void SystemModuleList::Add(std::shared_ptr<Module> module)
{
    m_Modules.push_back(std::move(module));
}

bool SystemModuleList::Contains(unsigned int partNumber, unsigned int moduleNumber) const
{
    // A linear scan over the whole list, so the cost of AddModule grows with the list.
    for (const auto& module : m_Modules)
        if (module->GetPartNumber() == partNumber && module->GetModuleNumber() == moduleNumber)
            return true;
    return false;
}

void SystemModuleList::Accept(ModuleVisitor& visitor)
{
    for (const auto& module : m_Modules)
        module->Accept(visitor);
}

std::shared_ptr<HubModule> SystemModuleList::GetHubModule() const
{
    for (const auto& module : m_Modules)
        if (module->GetPartNumber() == HubModule::PartNumber)
            return std::static_pointer_cast<HubModule>(module);
    return nullptr;
}

std::list<std::shared_ptr<JoystickModule>> SystemModuleList::GetJoystickModules()
{
    // A fresh visitor is made on each call, so each call returns a new list built from the current
    // modules.
    ListBuildVisitor visitor;
    Accept(visitor);
    return visitor.GetJoystickModules();
}
