#pragma once

#include "modules/Module.h"

// The RX27 input module.
// So far its node mapping carries only the node's supervision and heartbeat set-up.
class RX27InputModule : public Module {
public:
    static constexpr unsigned int PartNumber = 3302659;

    explicit RX27InputModule(unsigned int moduleNumber);

    void Accept(ModuleVisitor& visitor) override;
    std::shared_ptr<CANOpenMapping> CreateMapping(std::shared_ptr<DeviceManager> devices) override;
};
