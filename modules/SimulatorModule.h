#pragma once

#include "modules/Module.h"

// The simulator module (node 20), which stands in for the truck's inputs.
// So far its node mapping carries only the node's supervision and heartbeat set-up.
class SimulatorModule : public Module {
public:
    static constexpr unsigned int PartNumber = 3325481;

    SimulatorModule(unsigned int partNumber, unsigned int moduleNumber);

    void Accept(ModuleVisitor& visitor) override;
    std::shared_ptr<CANOpenMapping> CreateMapping(std::shared_ptr<DeviceManager> devices) override;
};
