#pragma once

#include "modules/Module.h"

// The operator interface (node 16): the operator's keys, encoder and backlight; never reset by its node mapping.
// So far its node mapping carries only the node's supervision and heartbeat set-up.
class OperatorInterfaceModule : public Module {
public:
    static constexpr unsigned int PartNumber = 3308732;

    OperatorInterfaceModule();

    void Accept(ModuleVisitor& visitor) override;
    std::shared_ptr<CANOpenMapping> CreateMapping(std::shared_ptr<DeviceManager> devices) override;
};
