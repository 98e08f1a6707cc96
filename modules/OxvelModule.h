#pragma once

#include "modules/Module.h"

// The Oxvel joystick grip module (node 10); there is one, numbered 1.
// So far its node mapping carries only the node's supervision and heartbeat set-up.
class OxvelModule : public Module {
public:
    static constexpr unsigned int PartNumber = 738120;

    OxvelModule();

    void Accept(ModuleVisitor& visitor) override;
    std::shared_ptr<CANOpenMapping> CreateMapping(std::shared_ptr<DeviceManager> devices) override;
};
