#pragma once

#include "modules/Module.h"

// The 10-port valve module.
// So far its node mapping carries only the node's supervision and heartbeat set-up.
class TenPortValveModule : public Module {
public:
    static constexpr unsigned int PartNumber = 3306417;

    TenPortValveModule(unsigned int partNumber, unsigned int moduleNumber);

    void Accept(ModuleVisitor& visitor) override;
    std::shared_ptr<CANOpenMapping> CreateMapping(std::shared_ptr<DeviceManager> devices) override;
};
