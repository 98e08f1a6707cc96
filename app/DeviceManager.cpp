/*
 * Keeps a working copy of a registered device list item, answers and edits per-device queries
 * against that copy, and writes the copy back to the item once publishing is on. Devices are found
 * by part number together with either a module number or a node id. A pair missing from the copy
 * goes to the list's own lookup once; after that it gets a scratch record. Fields specific to
 * e-stop, joystick or generic devices are read and changed through views built from the record.
 * Item notifications replace the copy unless they come from its own write or echo one of its own
 * publications.
 */
#include "app/DeviceManager.h"

#include "CoreData/LocalFactory.h"
#include "CoreData/RegisteredDevices/DeviceWrapperFactory.h"
#include "CoreData/TimerFactory.h"
#include "kit/Log.h"
#include "modules/Module.h"
#include "modules/SystemModuleList.h"

#include <algorithm>
#include <utility>
#include <vector>

using CoreData::DeviceWrapperFactory;
using CoreData::EStopDevice;
using CoreData::GenericDevice;
using CoreData::JoystickRegisteredDevice;
using CoreData::RegisteredDevice;
using CoreData::RegisteredDeviceList;

// Node id of each part number, assigned to every cached device by ValidateRegisteredDevices; a
// part not listed gets node 0 and an error log.
const std::map<unsigned int, unsigned int> DefaultNodeIdTable = {
    {3319085, 19}, // Varkstell joystick module
    {0, 18},       // core tester
    {57241, 13},   // WQE (direct application) module
    {3324476, 6},  // hub module
    {738120, 10},  // Oxvel joystick-grip module
    {3302659, 14}, // RX27 input module
    {57268, 11},   // TZLR joystick controller
    {3308732, 16}, // operator interface
    {3325481, 20}, // simulator module
    {3306417, 15}, // 10-port valve module
    {57203, 9},    // 20-port valve module
};

namespace {

// The node id a lookup of a module without a record answers with.
constexpr unsigned int MissingNodeID = 10000;

// Calibration defaults of the joystick parts (parameters 0 to 6).
const std::map<unsigned int, std::vector<int>> DefaultJoystickParameters = {
    {3319085, {0, 0, 3892, 205, 230, 75, 25}},
    {738120, {0, 0, 952, 0, 0, 112, 25}},
    {57268, {0, 0, 3788, 307, 230, 75, 25}},
};

// Changes the record through its view of the given kind and stores the view's record
// back; a part without such a view stays as it is.
template <typename Build, typename Change>
void EditThroughView(RegisteredDevice& record, Build build, Change change)
{
    // A null view means the record is not of this kind.
    auto view = build(record);
    if (!view)
        return;
    change(*view);
    // The record is replaced by the view's record, so the change reaches the cache only through
    // this line. An edit that lands on the scratch record m_Missing is lost at the next repeated
    // miss.
    record = view->GetRegisteredDevice();
}

// The view's answer, or the fallback for a part without such a view.
template <typename Result, typename Build, typename Query>
Result ReadThroughView(const RegisteredDevice& record, Build build, Query query, Result fallback)
{
    // Record kinds without this view answer the fallback, which the getters below set to 0, 0.0 or
    // false.
    auto view = build(record);
    return view ? query(*view) : fallback;
}

std::shared_ptr<EStopDevice> EStopView(const RegisteredDevice& record)
{
    return DeviceWrapperFactory::BuildEStopDevice(record);
}

std::shared_ptr<JoystickRegisteredDevice> JoystickView(const RegisteredDevice& record)
{
    return DeviceWrapperFactory::BuildJoystickRegisgteredDeviceWrapper(record);
}

std::shared_ptr<GenericDevice> GenericView(const RegisteredDevice& record)
{
    return DeviceWrapperFactory::BuildGenericDevice(record);
}

} // namespace

DeviceManager::DeviceManager(std::shared_ptr<CoreData::Datum<RegisteredDeviceList>> item,
                             std::shared_ptr<CoreData::ITimer> timer, ItemHome home)
    : m_Item(std::move(item)), m_Timer(std::move(timer)), m_Home(home)
{
    // Every notification of the item goes to OnDevicesChanged, which decides whether it replaces
    // the cache.
    m_Item->changed = [this](CoreData::Datum<RegisteredDeviceList>&, const RegisteredDeviceList&) {
        OnDevicesChanged();
    };
    m_Cache = m_Item->Read();
    // Timer ticks publish, but only after EnablePublishing; before that PublishDevices returns at
    // once.
    m_Timer->handler = [this](CoreData::ITimer&) { PublishDevices(); };
}

void DeviceManager::EnablePublishing()
{
    m_Publishing = true;
    // Publishes at once instead of waiting for the next tick.
    PublishDevices();
}

void DeviceManager::PublishDevices()
{
    // Nothing is written while publishing is off or when the item already holds the cache.
    if (!m_Publishing || m_Item->Read() == m_Cache)
        return;
    const RegisteredDeviceList published = m_Cache;
    // Only an item homed in the store echoes the write back later. Those publications are queued,
    // at most MaxUnechoed of them, with the oldest dropped first.
    const bool echoed = m_Home == ItemHome::Store;
    if (echoed) {
        m_Unechoed.push_back(published);
        if (m_Unechoed.size() > MaxUnechoed)
            m_Unechoed.pop_front();
    }
    // The flag marks a notification arriving during the write as this write's own.
    m_Writing = true;
    try {
        m_Item->Write(published);
    } catch (...) {
        m_Writing = false;
        if (echoed)
            m_Unechoed.pop_back();
        throw;
    }
    m_Writing = false;
}

void DeviceManager::OnDevicesChanged()
{
    RegisteredDeviceList current = m_Item->Read();
    if (m_Writing) {
        // The notification of the write under way: the cache is what was written.
    } else {
        // After publishing A and then B the queue is [A, B]. An echo of A drops A and leaves [B],
        // while an echo of B drops both. In either case the cache is kept, with any edits made
        // since.
        auto echo = std::find(m_Unechoed.begin(), m_Unechoed.end(), current);
        if (echo != m_Unechoed.end()) {
            // The store's echo of an own publication; later edits stay. The store echoes
            // in order, so the echoes of older publications will not come any more.
            m_Unechoed.erase(m_Unechoed.begin(), echo + 1);
        } else {
            // Anything else is a change from outside: it replaces the cache, and the queued echoes
            // are forgotten.
            m_Unechoed.clear();
            m_Cache = std::move(current);
        }
    }
    // Subscribers hear every notification, own writes and echoes included.
    m_DevicesChanged();
}

boost::signals2::connection DeviceManager::ConnectDevicesChanged(const std::function<void()>& slot)
{
    // Slots run from OnDevicesChanged after the cache is settled; the returned connection
    // disconnects them.
    return m_DevicesChanged.connect(slot);
}

RegisteredDeviceList DeviceManager::GetDevices()
{
    // Returned by value, so later edits through the manager do not reach it.
    return m_Cache;
}

std::list<std::shared_ptr<EStopDevice>> DeviceManager::GetEStopDevices()
{
    return m_Cache.GetEStopDevices();
}

RegisteredDevice DeviceManager::MakeDefaultDevice(unsigned int partNumber, unsigned int moduleNumber)
{
    // A record for the pair. Joystick parts listed in DefaultJoystickParameters also get their
    // default calibration; other parts keep the record's default parameters.
    RegisteredDevice device;
    device.PartNumber = partNumber;
    device.ModuleNumber = moduleNumber;
    auto parameters = DefaultJoystickParameters.find(partNumber);
    if (parameters != DefaultJoystickParameters.end())
        device.Parameters = parameters->second;
    return device;
}

void DeviceManager::ValidateRegisteredDevices(const std::shared_ptr<SystemModuleList>& modules)
{
    // Every configured module missing from the cache gets a default record.
    for (const auto& module : modules->Modules())
        if (!m_Cache.ContainsModuleNumber(module->GetPartNumber(), module->GetModuleNumber()))
            m_Cache.push_back(MakeDefaultDevice(module->GetPartNumber(), module->GetModuleNumber()));

    // Records of modules no longer configured are removed, but only when the counts differ. For
    // example, modules {A,B} and cache {A,C} become {A,C,B} above, three against two, so C goes.
    if (m_Cache.size() != modules->Size())
        m_Cache.remove_if([&](const RegisteredDevice& device) {
            return !modules->Contains(device.PartNumber, device.ModuleNumber);
        });

    // Every node id is overwritten from the table, whatever was stored.
    for (auto& device : m_Cache) {
        auto entry = DefaultNodeIdTable.find(device.PartNumber);
        if (entry != DefaultNodeIdTable.end()) {
            device.NodeID = entry->second;
        } else {
            kit::Log::Error("DeviceManager::ValidateRegisteredDevices - Unknown Part Number: %u!", device.PartNumber);
            device.NodeID = 0;
        }
    }
    // The result reaches the item only if publishing is already on; otherwise it waits for
    // EnablePublishing.
    PublishDevices();
}

void DeviceManager::UpdateDeviceNames(const std::shared_ptr<SystemModuleList>& modules)
{
    // Only the first record matching each module is renamed; the names reach the item when
    // PublishDevices next runs with publishing on.
    for (const auto& module : modules->Modules())
        for (auto& device : m_Cache)
            if (device.PartNumber == module->GetPartNumber() && device.ModuleNumber == module->GetModuleNumber()) {
                device.Name = module->GetName();
                break;
            }
}

bool DeviceManager::AlreadyReported(char key, unsigned int partNumber, unsigned int number)
{
    // True for every miss after the first of the same key and pair; the key keeps module-number
    // misses ('M') apart from node-id misses ('N').
    return !m_ReportedMisses.insert(std::make_tuple(key, partNumber, number)).second;
}

RegisteredDevice& DeviceManager::ByModule(unsigned int partNumber, unsigned int moduleNumber)
{
    // The first miss of a pair still goes to the list's lookup. Later misses get m_Missing, reset
    // to a default record each time, so reads see defaults and writes are discarded. Otherwise the
    // reference points into the cache, so setters edit it in place.
    if (!m_Cache.ContainsModuleNumber(partNumber, moduleNumber) && AlreadyReported('M', partNumber, moduleNumber))
        return m_Missing = RegisteredDevice();
    return m_Cache.GetByModuleNumber(partNumber, moduleNumber);
}

RegisteredDevice& DeviceManager::ByNode(unsigned int partNumber, unsigned int nodeId)
{
    if (!m_Cache.ContainsNodeID(partNumber, nodeId) && AlreadyReported('N', partNumber, nodeId))
        return m_Missing = RegisteredDevice();
    return m_Cache.GetByNodeID(partNumber, nodeId);
}

bool DeviceManager::IsRegistered(unsigned int partNumber, unsigned int nodeId)
{
    // A plain check: it neither consults nor records the misses.
    return m_Cache.ContainsNodeID(partNumber, nodeId);
}

RegisteredDevice DeviceManager::GetDeviceByNodeID(unsigned int partNumber, unsigned int nodeId)
{
    // A copy of the record, or of the default scratch record on a repeated miss.
    return ByNode(partNumber, nodeId);
}

RegisteredDevice DeviceManager::GetDeviceByModuleNumber(unsigned int partNumber, unsigned int moduleNumber)
{
    return ByModule(partNumber, moduleNumber);
}

unsigned int DeviceManager::GetModuleNumberByNodeID(unsigned int partNumber, unsigned int nodeId)
{
    return ByNode(partNumber, nodeId).ModuleNumber;
}

void DeviceManager::SetDeviceName(unsigned int partNumber, unsigned int moduleNumber, const std::string& name)
{
    // Setters like this change only the cache; the item sees the change when PublishDevices next
    // runs with publishing on.
    ByModule(partNumber, moduleNumber).Name = name;
}

unsigned int DeviceManager::GetNodeID(unsigned int partNumber, unsigned int moduleNumber)
{
    // A repeated miss answers MissingNodeID (10000) instead of going to the list's lookup.
    if (!m_Cache.ContainsModuleNumber(partNumber, moduleNumber) && AlreadyReported('M', partNumber, moduleNumber))
        return MissingNodeID;
    return m_Cache.GetNodeID(partNumber, moduleNumber);
}

void DeviceManager::SetNodeID(unsigned int partNumber, unsigned int moduleNumber, unsigned int nodeId)
{
    ByModule(partNumber, moduleNumber).NodeID = nodeId;
}

void DeviceManager::ClearParameters(unsigned int partNumber, unsigned int moduleNumber)
{
    ByModule(partNumber, moduleNumber).Parameters.clear();
}

bool DeviceManager::IsCommunicatingByNodeID(unsigned int partNumber, unsigned int nodeId)
{
    return ByNode(partNumber, nodeId).IsHeartbeatPresent();
}

void DeviceManager::SetCommunicatingByNodeID(unsigned int partNumber, unsigned int nodeId, bool on)
{
    ByNode(partNumber, nodeId).SetHeartbeatPresent(on);
}

bool DeviceManager::IsCommunicating(unsigned int partNumber, unsigned int moduleNumber)
{
    return ByModule(partNumber, moduleNumber).IsHeartbeatPresent();
}

void DeviceManager::SetCommunicating(unsigned int partNumber, unsigned int moduleNumber, bool on)
{
    ByModule(partNumber, moduleNumber).SetHeartbeatPresent(on);
}

bool DeviceManager::IsActiveByNodeID(unsigned int partNumber, unsigned int nodeId)
{
    return ByNode(partNumber, nodeId).IsActive();
}

bool DeviceManager::IsActive(unsigned int partNumber, unsigned int moduleNumber)
{
    return ByModule(partNumber, moduleNumber).IsActive();
}

void DeviceManager::SetActive(unsigned int partNumber, unsigned int moduleNumber, bool on)
{
    ByModule(partNumber, moduleNumber).SetActive(on);
}

bool DeviceManager::IsResetRequestedByNodeID(unsigned int partNumber, unsigned int nodeId)
{
    return ByNode(partNumber, nodeId).IsResetPending();
}

void DeviceManager::SetResetRequestedByNodeID(unsigned int partNumber, unsigned int nodeId, bool on)
{
    ByNode(partNumber, nodeId).SetResetPending(on);
}

void DeviceManager::SetResetRequested(unsigned int partNumber, unsigned int moduleNumber, bool on)
{
    ByModule(partNumber, moduleNumber).SetResetPending(on);
}

unsigned int DeviceManager::GetSerialNumberByNodeID(unsigned int partNumber, unsigned int nodeId)
{
    return ByNode(partNumber, nodeId).GetSerialNumber();
}

void DeviceManager::SetSerialNumber(unsigned int partNumber, unsigned int moduleNumber, unsigned int serialNumber)
{
    ByModule(partNumber, moduleNumber).SetSerialNumber(serialNumber);
}

void DeviceManager::SetSerialNumberByNodeID(unsigned int partNumber, unsigned int nodeId, unsigned int serialNumber)
{
    ByNode(partNumber, nodeId).SetSerialNumber(serialNumber);
}

std::string DeviceManager::GetFirmwareVersionText(unsigned int partNumber, unsigned int nodeId)
{
    return ByNode(partNumber, nodeId).GetFirmwareVersionText();
}

int DeviceManager::GetNodeStateByNodeID(unsigned int partNumber, unsigned int nodeId)
{
    // A record without a generic view reads as node state 0.
    return ReadThroughView(ByNode(partNumber, nodeId), GenericView, [](const GenericDevice& v) { return v.GetNodeState(); }, 0);
}

void DeviceManager::SetNodeStateByNodeID(unsigned int partNumber, unsigned int nodeId, int state)
{
    EditThroughView(ByNode(partNumber, nodeId), GenericView, [&](GenericDevice& v) { v.SetNodeState(state); });
}

void DeviceManager::SetFirmwareVersion(unsigned int partNumber, unsigned int moduleNumber, int version)
{
    EditThroughView(ByModule(partNumber, moduleNumber), GenericView,
                    [&](GenericDevice& v) { v.SetFirmwareVersion(version); });
}

void DeviceManager::SetResetState(unsigned int partNumber, unsigned int moduleNumber, int state)
{
    EditThroughView(ByModule(partNumber, moduleNumber), GenericView, [&](GenericDevice& v) { v.SetResetState(state); });
}

unsigned int DeviceManager::GetJoystickPartNumber(unsigned int partNumber, unsigned int moduleNumber)
{
    // 0 when the record has no joystick view.
    return ReadThroughView(ByModule(partNumber, moduleNumber), JoystickView,
                           [](const JoystickRegisteredDevice& v) { return v.GetReportedPartNumber(); }, 0u);
}

void DeviceManager::SetJoystickPartNumber(unsigned int partNumber, unsigned int moduleNumber, unsigned int reported)
{
    EditThroughView(ByModule(partNumber, moduleNumber), JoystickView,
                    [&](JoystickRegisteredDevice& v) { v.SetReportedPartNumber(reported); });
}

double DeviceManager::GetEStopVoltage(unsigned int partNumber, unsigned int moduleNumber)
{
    // 0.0 when the record is not an e-stop device.
    return ReadThroughView(ByModule(partNumber, moduleNumber), EStopView, [](const EStopDevice& v) { return v.GetVoltage(); },
                           0.0);
}

void DeviceManager::SetEStopVoltage(unsigned int partNumber, unsigned int moduleNumber, double volts)
{
    EditThroughView(ByModule(partNumber, moduleNumber), EStopView, [&](EStopDevice& v) { v.SetVoltage(volts); });
}

bool DeviceManager::IsEStopVoltageReceived(unsigned int partNumber, unsigned int moduleNumber)
{
    return ReadThroughView(ByModule(partNumber, moduleNumber), EStopView,
                           [](const EStopDevice& v) { return v.IsVoltageReceived(); }, false);
}

void DeviceManager::ClearEStopVoltageReceived(unsigned int partNumber, unsigned int moduleNumber)
{
    EditThroughView(ByModule(partNumber, moduleNumber), EStopView, [](EStopDevice& v) { v.ClearVoltageReceived(); });
}

bool DeviceManager::IsEStopPowered(unsigned int partNumber, unsigned int moduleNumber)
{
    return ReadThroughView(ByModule(partNumber, moduleNumber), EStopView, [](const EStopDevice& v) { return v.IsPowered(); },
                           false);
}

void DeviceManager::SetEStopPowered(unsigned int partNumber, unsigned int moduleNumber, bool on)
{
    EditThroughView(ByModule(partNumber, moduleNumber), EStopView, [&](EStopDevice& v) { v.SetPowered(on); });
}

bool DeviceManager::IsEStopUnpowered(unsigned int partNumber, unsigned int moduleNumber)
{
    return ReadThroughView(ByModule(partNumber, moduleNumber), EStopView, [](const EStopDevice& v) { return v.IsUnpowered(); },
                           false);
}

void DeviceManager::SetEStopUnpowered(unsigned int partNumber, unsigned int moduleNumber, bool on)
{
    EditThroughView(ByModule(partNumber, moduleNumber), EStopView, [&](EStopDevice& v) { v.SetUnpowered(on); });
}

bool DeviceManager::IsEStopLowVoltage(unsigned int partNumber, unsigned int moduleNumber)
{
    return ReadThroughView(ByModule(partNumber, moduleNumber), EStopView,
                           [](const EStopDevice& v) { return v.IsLowVoltage(); }, false);
}

void DeviceManager::SetEStopLowVoltage(unsigned int partNumber, unsigned int moduleNumber, bool on)
{
    EditThroughView(ByModule(partNumber, moduleNumber), EStopView, [&](EStopDevice& v) { v.SetLowVoltage(on); });
}

int DeviceManager::GetEStopLowVoltageCount(unsigned int partNumber, unsigned int moduleNumber)
{
    return ReadThroughView(ByModule(partNumber, moduleNumber), EStopView,
                           [](const EStopDevice& v) { return v.GetLowVoltageCount(); }, 0);
}

void DeviceManager::SetEStopLowVoltageCount(unsigned int partNumber, unsigned int moduleNumber, int count)
{
    EditThroughView(ByModule(partNumber, moduleNumber), EStopView, [&](EStopDevice& v) { v.SetLowVoltageCount(count); });
}

void ResetRegisteredDeviceEStopStates(const std::shared_ptr<DeviceManager>& manager)
{
    // The e-stop list is taken from the cache once. Each setter then looks its device up again by
    // part and module number and edits the cache.
    for (const auto& device : manager->GetEStopDevices()) {
        const unsigned int part = device->GetPartNumber();
        const unsigned int module = device->GetModuleNumber();
        manager->SetEStopPowered(part, module, false);
        manager->SetEStopUnpowered(part, module, false);
        manager->SetEStopLowVoltage(part, module, false);
        manager->SetEStopVoltage(part, module, 0.0);
        manager->ClearEStopVoltageReceived(part, module);
    }
}

std::shared_ptr<DeviceManager> MakeDefaultDevicesManager()
{
    // The manager reads the local DefaultDevices list and gets a timer of one module tick,
    // Module::TickMilliseconds; publishing stays off until EnablePublishing.
    return std::make_shared<DeviceManager>(
        CoreData::LocalFactory::GetDatum<RegisteredDeviceList>("DefaultDevices", false),
        CoreData::TimerFactory::Make(Module::TickMilliseconds, true));
}
