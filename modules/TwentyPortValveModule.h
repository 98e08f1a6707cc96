#pragma once

#include "modules/ValveModule.h"

// The 20-port valve module ("20P<n>_" items, monitor switch "Monitor20Port<n>"):
// twenty ports in five transmit PDOs (the fifth at 0x240 + node id), six digital
// inputs, three feedback counts, two analog inputs and the supply voltage.
class TwentyPortValveModule : public ValveModule {
public:
    static constexpr unsigned int PartNumber = 57203;

    TwentyPortValveModule(unsigned int partNumber, unsigned int moduleNumber);

    void Accept(ModuleVisitor& visitor) override;
    std::shared_ptr<CANOpenMapping> CreateMapping(std::shared_ptr<IDeviceManager> devices) override;
};
