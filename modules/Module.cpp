/*
 * Holds a module's identity and builds its CANopen node mapping lazily through the derived
 * CreateMapping. It caches the mapping, so activation and deactivation act on that one built
 * mapping. MakeNodeMapping gives derived kinds a common starting mapping that carries the shared
 * SDO time-out and tick timers.
 */
#include "modules/Module.h"

#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/IDeviceManager.h"
#include "CoreData/TimerFactory.h"
#include "kit/Log.h"

Module::Module(unsigned int partNumber, unsigned int moduleNumber) : m_PartNumber(partNumber), m_ModuleNumber(moduleNumber)
{
}

Module::~Module() = default;

std::shared_ptr<CANOpenMapping> Module::GetMapping(std::shared_ptr<IDeviceManager> devices)
{
    // Only the first call's device manager is used; later calls return the cached mapping whatever
    // they pass.
    if (!m_Mapping)
        m_Mapping = CreateMapping(std::move(devices));
    return m_Mapping;
}

void Module::ActivateCAN()
{
    if (!m_Mapping) {
        kit::Log::Error("Module::ActivateCAN - Attempting to activate mapping that doesn't exist!");
        return;
    }
    m_Mapping->Activate();
}

void Module::DeactivateCAN()
{
    if (!m_Mapping) {
        kit::Log::Error("Module::DeactivateCAN - Attempting to deactivate mapping that doesn't exist!");
        return;
    }
    m_Mapping->Deactivate();
}

std::shared_ptr<CANOpenMapping> Module::MakeNodeMapping(const std::shared_ptr<IDeviceManager>& devices, bool resetAllowed,
                                                        bool standardIndexOrder) const
{
    // This is the device manager's node id for this part and module number, narrowed to int for
    // the mapping.
    const auto nodeId = static_cast<int>(devices->GetNodeID(m_PartNumber, m_ModuleNumber));
    auto mapping = std::make_shared<CANOpenMapping>(m_PartNumber, nodeId, resetAllowed, devices, standardIndexOrder,
                                                    CoreData::TimerFactory::Make(SdoTimeoutMilliseconds, false));
    // The tick timer repeats, while the SDO time-out timer given to the constructor fires once.
    mapping->SetTimer(CoreData::TimerFactory::Make(TickMilliseconds, true));
    return mapping;
}
