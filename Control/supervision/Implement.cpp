/*
 * Switches one implement on or off as a whole: its state items, its modules' CAN presence and the
 * device manager's record of them, and its feature items.
 */
#include "Control/supervision/Implement.h"

#include "CAN/IDeviceManager.h"
#include "modules/Module.h"

// Number 2, for example, gives the items Implement2_AS and Implement2_IS.
Implement::Implement(const std::string& name, int number)
    : m_Name(name),
      m_Number(number),
      m_Active(CoreData::WriteCachedDatum<bool>::GetLocal("Implement" + std::to_string(number) + "_AS")),
      m_Inactive(CoreData::WriteCachedDatum<bool>::GetLocal("Implement" + std::to_string(number) + "_IS"))
{
}

void Implement::AddModule(std::shared_ptr<Module> module) { m_Modules.push_back(std::move(module)); }

void Implement::AddFlagItem(std::shared_ptr<CoreData::Datum<bool>> item) { m_FlagItems.push_back(std::move(item)); }

void Implement::AddValueItem(std::shared_ptr<CoreData::Datum<int>> item, int value)
{
    m_ValueItems.emplace_back(std::move(item), value);
}

void Implement::SetActive(bool active, const std::shared_ptr<IDeviceManager>& devices)
{
    m_Active->Write(active);
    m_Inactive->Write(!active);
    // Each module is switched on the bus and reported to the device manager before the next one;
    // devices is dereferenced once per module, so it is used only when there are modules.
    for (const auto& module : m_Modules) {
        if (active)
            module->ActivateCAN();
        else
            module->DeactivateCAN();
        devices->SetActive(module->GetPartNumber(), module->GetModuleNumber(), active);
    }
    for (const auto& flag : m_FlagItems)
        flag->Write(active);
    for (const auto& [item, value] : m_ValueItems)
        item->Write(active ? value : 0);
}

bool Implement::IsConnected(const std::shared_ptr<IDeviceManager>& devices) const
{
    // Stops at the first communicating module; with no modules the result is false and devices is
    // not used.
    for (const auto& module : m_Modules)
        if (devices->IsCommunicating(module->GetPartNumber(), module->GetModuleNumber()))
            return true;
    return false;
}
