#pragma once

#include "modules/Module.h"

// The hub module (node 6): the cab controller's I/O hub; never reset by its node mapping.
// So far its node mapping carries only the node's supervision and heartbeat set-up.
class HubModule : public Module {
public:
    static constexpr unsigned int PartNumber = 3324476;

    HubModule();

    void Accept(ModuleVisitor& visitor) override;
    std::shared_ptr<CANOpenMapping> CreateMapping(std::shared_ptr<DeviceManager> devices) override;
};
