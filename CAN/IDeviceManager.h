#pragma once

#include "CoreData/RegisteredDevices/EStopDevice.h"
#include "CoreData/RegisteredDevices/RegisteredDeviceList.h"

#include <boost/signals2/connection.hpp>
#include <functional>
#include <list>
#include <memory>
#include <string>

// What the CAN layer, the modules and the implement control need of the control
// program's registered-device list: lookups and edits of the cached device records,
// and their publication. The control program's device manager implements it.
//
// Lookups take the part number and the module number or the node id and find the first
// cached device that matches; a miss answers from a default record (GetNodeID: 10000).
class IDeviceManager {
public:
    virtual ~IDeviceManager() = default;

    // Writes the cache to the item when publishing and the item holds something else.
    virtual void PublishDevices() = 0;
    // Calls the slot after every reload of the cache from the item.
    virtual boost::signals2::connection ConnectDevicesChanged(const std::function<void()>& slot) = 0;

    virtual CoreData::RegisteredDeviceList GetDevices() = 0;
    virtual std::list<std::shared_ptr<CoreData::EStopDevice>> GetEStopDevices() = 0;

    virtual bool IsRegistered(unsigned int partNumber, unsigned int nodeId) = 0;
    virtual CoreData::RegisteredDevice GetDeviceByNodeID(unsigned int partNumber, unsigned int nodeId) = 0;
    virtual CoreData::RegisteredDevice GetDeviceByModuleNumber(unsigned int partNumber, unsigned int moduleNumber) = 0;
    virtual unsigned int GetModuleNumberByNodeID(unsigned int partNumber, unsigned int nodeId) = 0;
    virtual unsigned int GetNodeID(unsigned int partNumber, unsigned int moduleNumber) = 0;
    virtual void SetNodeID(unsigned int partNumber, unsigned int moduleNumber, unsigned int nodeId) = 0;
    virtual void ClearParameters(unsigned int partNumber, unsigned int moduleNumber) = 0;

    virtual bool IsCommunicatingByNodeID(unsigned int partNumber, unsigned int nodeId) = 0;
    virtual void SetCommunicatingByNodeID(unsigned int partNumber, unsigned int nodeId, bool on) = 0;
    virtual bool IsCommunicating(unsigned int partNumber, unsigned int moduleNumber) = 0;
    virtual void SetCommunicating(unsigned int partNumber, unsigned int moduleNumber, bool on) = 0;
    virtual bool IsActive(unsigned int partNumber, unsigned int moduleNumber) = 0;
    virtual void SetActive(unsigned int partNumber, unsigned int moduleNumber, bool on) = 0;
    virtual bool IsResetRequestedByNodeID(unsigned int partNumber, unsigned int nodeId) = 0;
    virtual void SetResetRequestedByNodeID(unsigned int partNumber, unsigned int nodeId, bool on) = 0;
    virtual void SetResetRequested(unsigned int partNumber, unsigned int moduleNumber, bool on) = 0;

    virtual unsigned int GetSerialNumberByNodeID(unsigned int partNumber, unsigned int nodeId) = 0;
    virtual void SetSerialNumber(unsigned int partNumber, unsigned int moduleNumber, unsigned int serialNumber) = 0;
    virtual void SetSerialNumberByNodeID(unsigned int partNumber, unsigned int nodeId, unsigned int serialNumber) = 0;

    // Through the device's generic view.
    virtual std::string GetFirmwareVersionText(unsigned int partNumber, unsigned int nodeId) = 0;
    virtual void SetNodeStateByNodeID(unsigned int partNumber, unsigned int nodeId, int state) = 0;
    virtual void SetFirmwareVersion(unsigned int partNumber, unsigned int moduleNumber, int version) = 0;
    virtual void SetResetState(unsigned int partNumber, unsigned int moduleNumber, int state) = 0;

    // Through the joystick view; a part without one is not changed.
    virtual void SetJoystickPartNumber(unsigned int partNumber, unsigned int moduleNumber, unsigned int reported) = 0;

    // Through the E-stop view; a part without one reads 0 / false and is not changed.
    virtual double GetEStopVoltage(unsigned int partNumber, unsigned int moduleNumber) = 0;
    virtual void SetEStopVoltage(unsigned int partNumber, unsigned int moduleNumber, double volts) = 0;
    virtual bool IsEStopVoltageReceived(unsigned int partNumber, unsigned int moduleNumber) = 0;
    virtual void ClearEStopVoltageReceived(unsigned int partNumber, unsigned int moduleNumber) = 0;
    virtual void SetEStopPowered(unsigned int partNumber, unsigned int moduleNumber, bool on) = 0;
    virtual void SetEStopUnpowered(unsigned int partNumber, unsigned int moduleNumber, bool on) = 0;
    virtual void SetEStopLowVoltage(unsigned int partNumber, unsigned int moduleNumber, bool on) = 0;
    virtual int GetEStopLowVoltageCount(unsigned int partNumber, unsigned int moduleNumber) = 0;
    virtual void SetEStopLowVoltageCount(unsigned int partNumber, unsigned int moduleNumber, int count) = 0;
};
