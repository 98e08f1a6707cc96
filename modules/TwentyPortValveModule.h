#pragma once

#include "modules/Module.h"

// The 20-port valve module.
// So far its node mapping carries only the node's supervision and heartbeat set-up.
class TwentyPortValveModule : public Module {
public:
    static constexpr unsigned int PartNumber = 57203;

    TwentyPortValveModule(unsigned int partNumber, unsigned int moduleNumber);

    void Accept(ModuleVisitor& visitor) override;
    std::shared_ptr<CANOpenMapping> CreateMapping(std::shared_ptr<DeviceManager> devices) override;
};
