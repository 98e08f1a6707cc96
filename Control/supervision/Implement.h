#pragma once

#include "CoreData/Datum.h"
#include "CoreData/WriteCachedDatum.h"

#include <list>
#include <memory>
#include <string>
#include <utility>

class IDeviceManager;
class Module;

// One implement of the truck: a set of CAN modules and the feature items that follow
// whether it is the one in use. It publishes its state in the in-process items
// "Implement<n>_AS" (true while active) and "Implement<n>_IS" (true while inactive).
class Implement {
public:
    Implement(const std::string& name, int number);

    void AddModule(std::shared_ptr<Module> module);
    // Written with the active state.
    void AddFlagItem(std::shared_ptr<CoreData::Datum<bool>> item);
    // Written with value while active and with 0 while inactive.
    void AddValueItem(std::shared_ptr<CoreData::Datum<int>> item, int value);

    // Writes the state items, takes the modules on or off the CAN network (telling the
    // device manager) and writes the flag and value items, in that order.
    void SetActive(bool active, const std::shared_ptr<IDeviceManager>& devices);
    // True when at least one of the modules communicates.
    bool IsConnected(const std::shared_ptr<IDeviceManager>& devices) const;

    std::string GetName() const { return m_Name; }
    int GetNumber() const { return m_Number; }
    const std::list<std::shared_ptr<Module>>& GetModules() const { return m_Modules; }
    const std::list<std::shared_ptr<CoreData::Datum<bool>>>& GetFlagItems() const { return m_FlagItems; }
    const std::list<std::pair<std::shared_ptr<CoreData::Datum<int>>, int>>& GetValueItems() const { return m_ValueItems; }

private:
    std::string m_Name;
    int m_Number;
    std::list<std::shared_ptr<CoreData::Datum<bool>>> m_FlagItems;
    std::list<std::shared_ptr<Module>> m_Modules;
    std::list<std::pair<std::shared_ptr<CoreData::Datum<int>>, int>> m_ValueItems;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_Active;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_Inactive;
};
