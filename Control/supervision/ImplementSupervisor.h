#pragma once

#include "CoreData/Datum.h"
#include "CoreData/WriteCachedDatum.h"

#include <boost/signals2/connection.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class IDeviceManager;
class Implement;
class SystemModuleList;

// Keeps exactly one of the configured implements in use: the start-up takes every
// configured module off the CAN network (except the hub, the operator interface and the
// simulator) and puts back the modules of the implement that "ImplementIndex" selects.
// It publishes the implements' names ("ImplementNames"), whether the selected
// implement's modules communicate ("ImplementConnected"), and, when the configuration
// enables exactly one spreading function and no spray bar, holds that function's
// on-item true.
//
// The start-up makes it before the configuration is read and hands it to the reader,
// whose implements section adds the implements; Initialize starts it after the parse.
class ImplementSupervisor {
public:
    // Every item it takes must exist.
    explicit ImplementSupervisor(std::shared_ptr<IDeviceManager> devices);
    ImplementSupervisor(const ImplementSupervisor&) = delete;
    ImplementSupervisor& operator=(const ImplementSupervisor&) = delete;
    ~ImplementSupervisor();

    void AddImplement(std::shared_ptr<Implement> implement);
    // After the parse: with no implement only logs; otherwise deactivates every
    // configured module and implement and selects the implement of "ImplementIndex".
    void Initialize(const std::shared_ptr<SystemModuleList>& modules);
    // Deactivates the selected implement and activates the one of the index (the first
    // for an index past the end).
    void SelectImplement(unsigned int index);
    void UpdateConnected();
    void OnSprayBarEnabledChanged();
    // Holds the on-item of the only enabled spreading function true, unless a spray bar
    // is configured or not exactly one function is enabled.
    void ForceSingleFunctionOn();
    void ReleaseForcedFunction();
    void OnForcedFunctionChanged();
    void PublishImplementNames();

    const std::vector<std::shared_ptr<Implement>>& GetImplements() const { return m_Implements; }
    unsigned int GetCurrentIndex() const { return m_CurrentIndex; }

private:
    using FunctionPair =
        std::pair<std::shared_ptr<CoreData::Datum<bool>>, std::shared_ptr<CoreData::WriteCachedDatum<bool>>>;

    unsigned int m_CurrentIndex = 0;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_Forced;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_Connected;
    std::shared_ptr<CoreData::Datum<bool>> m_SprayBarEnabled;
    std::shared_ptr<CoreData::WriteCachedDatum<int>> m_Index;
    std::shared_ptr<CoreData::WriteCachedDatum<std::string>> m_Names;
    std::vector<FunctionPair> m_Functions;
    std::vector<std::shared_ptr<Implement>> m_Implements;
    std::shared_ptr<IDeviceManager> m_Devices;
    boost::signals2::scoped_connection m_DevicesChanged;
};
