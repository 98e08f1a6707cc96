#pragma once

#include "modules/Module.h"

// The WQE direct module (liquid direct application).
// So far its node mapping carries only the node's supervision and heartbeat set-up.
class DirectModule : public Module {
public:
    static constexpr unsigned int PartNumber = 57241;

    explicit DirectModule(unsigned int moduleNumber);

    void Accept(ModuleVisitor& visitor) override;
    std::shared_ptr<CANOpenMapping> CreateMapping(std::shared_ptr<DeviceManager> devices) override;
};
