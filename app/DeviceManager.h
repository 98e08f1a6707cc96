#pragma once

#include "CAN/IDeviceManager.h"
#include "CoreData/Datum.h"
#include "CoreData/ITimer.h"
#include "CoreData/RegisteredDevices/EStopDevice.h"
#include "CoreData/RegisteredDevices/RegisteredDeviceList.h"

#include <boost/signals2/signal.hpp>
#include <cstddef>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>

class SystemModuleList;

// The CANopen node id of each known part number.
extern const std::map<unsigned int, unsigned int> DefaultNodeIdTable;

// The control program's cache and editor of a registered-device list item ("Devices",
// or the in-process "DefaultDevices"). Edits go to the cache only; the publish timer
// writes the cache to the item when it differs, once publishing is enabled. Every change
// of the item that this manager did not make replaces the cache. An item of the data
// store answers each publication once more, later, with its echo; that echo does not
// replace the cache, so edits made after a publication survive it. An in-process item
// has no echo, so there every later change comes from another writer.
//
// Lookups take the part number and the module number or the node id and find the first
// cached device that matches. A miss is reported as a fatal error, once per part number
// and module number (or node id) in the manager's life, since node mappings ask at every
// tick; it leaves the cache as it was, and getters answer from a default record
// (GetNodeID: 10000).
class DeviceManager : public IDeviceManager {
public:
    // Where the item lives, which tells whether a publication comes back as an echo.
    enum class ItemHome { InProcess, Store };

    // Follows the item (its change handler is replaced) and publishes on the timer (its
    // handler is replaced too).
    DeviceManager(std::shared_ptr<CoreData::Datum<CoreData::RegisteredDeviceList>> item,
                  std::shared_ptr<CoreData::ITimer> timer, ItemHome home = ItemHome::InProcess);
    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;

    // Allows writes to the item from now on, and publishes at once.
    void EnablePublishing();
    // Writes the cache to the item when publishing and the item holds something else.
    void PublishDevices() override;
    // Reloads the cache from the item (unless it is the echo of an own publication),
    // then emits m_DevicesChanged.
    void OnDevicesChanged();

    CoreData::RegisteredDeviceList GetDevices() override;
    std::list<std::shared_ptr<CoreData::EStopDevice>> GetEStopDevices() override;

    // Adds a default device for every module without one; when the counts of devices
    // and modules then differ, removes the devices of modules that are not listed; sets
    // every node id from DefaultNodeIdTable; publishes.
    void ValidateRegisteredDevices(const std::shared_ptr<SystemModuleList>& modules);
    // Gives each cached device of a listed module the module's name. Does not publish.
    void UpdateDeviceNames(const std::shared_ptr<SystemModuleList>& modules);
    static CoreData::RegisteredDevice MakeDefaultDevice(unsigned int partNumber, unsigned int moduleNumber);

    bool IsRegistered(unsigned int partNumber, unsigned int nodeId) override;
    CoreData::RegisteredDevice GetDeviceByNodeID(unsigned int partNumber, unsigned int nodeId) override;
    CoreData::RegisteredDevice GetDeviceByModuleNumber(unsigned int partNumber, unsigned int moduleNumber) override;
    unsigned int GetModuleNumberByNodeID(unsigned int partNumber, unsigned int nodeId) override;
    void SetDeviceName(unsigned int partNumber, unsigned int moduleNumber, const std::string& name);
    unsigned int GetNodeID(unsigned int partNumber, unsigned int moduleNumber) override;
    void SetNodeID(unsigned int partNumber, unsigned int moduleNumber, unsigned int nodeId) override;
    void ClearParameters(unsigned int partNumber, unsigned int moduleNumber) override;

    bool IsCommunicatingByNodeID(unsigned int partNumber, unsigned int nodeId) override;
    void SetCommunicatingByNodeID(unsigned int partNumber, unsigned int nodeId, bool on) override;
    bool IsCommunicating(unsigned int partNumber, unsigned int moduleNumber) override;
    void SetCommunicating(unsigned int partNumber, unsigned int moduleNumber, bool on) override;
    bool IsActiveByNodeID(unsigned int partNumber, unsigned int nodeId);
    bool IsActive(unsigned int partNumber, unsigned int moduleNumber) override;
    void SetActive(unsigned int partNumber, unsigned int moduleNumber, bool on) override;
    bool IsResetRequestedByNodeID(unsigned int partNumber, unsigned int nodeId) override;
    void SetResetRequestedByNodeID(unsigned int partNumber, unsigned int nodeId, bool on) override;
    void SetResetRequested(unsigned int partNumber, unsigned int moduleNumber, bool on) override;

    unsigned int GetSerialNumberByNodeID(unsigned int partNumber, unsigned int nodeId) override;
    void SetSerialNumber(unsigned int partNumber, unsigned int moduleNumber, unsigned int serialNumber) override;
    void SetSerialNumberByNodeID(unsigned int partNumber, unsigned int nodeId, unsigned int serialNumber) override;

    // Through the device's generic view.
    std::string GetFirmwareVersionText(unsigned int partNumber, unsigned int nodeId) override;
    int GetNodeStateByNodeID(unsigned int partNumber, unsigned int nodeId);
    void SetNodeStateByNodeID(unsigned int partNumber, unsigned int nodeId, int state) override;
    void SetFirmwareVersion(unsigned int partNumber, unsigned int moduleNumber, int version) override;
    void SetResetState(unsigned int partNumber, unsigned int moduleNumber, int state) override;

    // Through the joystick view; a part without one reads 0 and is not changed.
    unsigned int GetJoystickPartNumber(unsigned int partNumber, unsigned int moduleNumber);
    void SetJoystickPartNumber(unsigned int partNumber, unsigned int moduleNumber, unsigned int reported) override;

    // Through the E-stop view; a part without one reads 0 / false and is not changed.
    double GetEStopVoltage(unsigned int partNumber, unsigned int moduleNumber) override;
    void SetEStopVoltage(unsigned int partNumber, unsigned int moduleNumber, double volts) override;
    bool IsEStopVoltageReceived(unsigned int partNumber, unsigned int moduleNumber) override;
    void ClearEStopVoltageReceived(unsigned int partNumber, unsigned int moduleNumber) override;
    bool IsEStopPowered(unsigned int partNumber, unsigned int moduleNumber);
    void SetEStopPowered(unsigned int partNumber, unsigned int moduleNumber, bool on) override;
    bool IsEStopUnpowered(unsigned int partNumber, unsigned int moduleNumber);
    void SetEStopUnpowered(unsigned int partNumber, unsigned int moduleNumber, bool on) override;
    bool IsEStopLowVoltage(unsigned int partNumber, unsigned int moduleNumber);
    void SetEStopLowVoltage(unsigned int partNumber, unsigned int moduleNumber, bool on) override;
    int GetEStopLowVoltageCount(unsigned int partNumber, unsigned int moduleNumber) override;
    void SetEStopLowVoltageCount(unsigned int partNumber, unsigned int moduleNumber, int count) override;

    boost::signals2::connection ConnectDevicesChanged(const std::function<void()>& slot) override;

    boost::signals2::signal<void()> m_DevicesChanged;

private:
    CoreData::RegisteredDevice& ByModule(unsigned int partNumber, unsigned int moduleNumber);
    CoreData::RegisteredDevice& ByNode(unsigned int partNumber, unsigned int nodeId);
    // Whether a miss of the key ('M' module number, 'N' node id) was reported before;
    // records it.
    bool AlreadyReported(char key, unsigned int partNumber, unsigned int number);

    std::shared_ptr<CoreData::Datum<CoreData::RegisteredDeviceList>> m_Item;
    CoreData::RegisteredDeviceList m_Cache;
    std::shared_ptr<CoreData::ITimer> m_Timer;
    bool m_Publishing = false;
    const ItemHome m_Home;

    // Set while this manager writes the item, so that the write's own notification is
    // known as such.
    bool m_Writing = false;
    // Published values whose echo from the store has not come back yet, oldest first;
    // always empty for an in-process item. Bounded, in case the store drops an echo.
    std::deque<CoreData::RegisteredDeviceList> m_Unechoed;
    static constexpr std::size_t MaxUnechoed = 8;

    std::set<std::tuple<char, unsigned int, unsigned int>> m_ReportedMisses;
    // The default record a repeated miss answers with.
    CoreData::RegisteredDevice m_Missing;
};

// Clears the E-stop state of every E-stop device of the manager: powered, unpowered and
// low-voltage bits, voltage 0 and its received flag. Does not publish.
void ResetRegisteredDeviceEStopStates(const std::shared_ptr<DeviceManager>& manager);

// The manager of the in-process "DefaultDevices" list, in which the LSS set-up keeps the
// default record of each device kind; its publish timer runs at the modules' tick.
std::shared_ptr<DeviceManager> MakeDefaultDevicesManager();
