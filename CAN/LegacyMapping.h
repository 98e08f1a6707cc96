#pragma once

#include "CAN/MessageMapping.h"
#include "CoreData/Datum.h"

#include <memory>

class CANOpenMapping;
class IDeviceManager;

// Watches the heartbeat of a device that may still run old firmware at its fixed node
// id: the heartbeat reports the device in the detected item and moves the module's
// CANopen mapping, and its registered device (module number 1), to that node id.
// It never sends and never ticks.
class LegacyMapping : public MessageMapping {
public:
    LegacyMapping(int partNumber, int nodeId, std::shared_ptr<CoreData::Datum<bool>> detected,
                  std::shared_ptr<IDeviceManager> deviceManager);
    ~LegacyMapping() override;

    void HandleMessage(const CanMessage& frame) override;

    void SetMapping(const std::shared_ptr<CANOpenMapping>& mapping);

private:
    int m_NodeId;
    int m_PartNumber;
    std::shared_ptr<CoreData::Datum<bool>> m_Detected;
    std::shared_ptr<CANOpenMapping> m_Mapping;
    std::shared_ptr<IDeviceManager> m_DeviceManager;
};
