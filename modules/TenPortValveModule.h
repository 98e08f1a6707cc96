#pragma once

#include "modules/ValveModule.h"

// The 10-port valve module ("10P<n>_" items, monitor switch "Monitor10Port<n>"): ten
// ports in three transmit PDOs (the last half empty), six digital inputs, three
// feedback counts, two analog inputs and the supply voltage.
class TenPortValveModule : public ValveModule {
public:
    static constexpr unsigned int PartNumber = 3306417;

    TenPortValveModule(unsigned int partNumber, unsigned int moduleNumber);

    void Accept(ModuleVisitor& visitor) override;
    std::shared_ptr<CANOpenMapping> CreateMapping(std::shared_ptr<IDeviceManager> devices) override;
};
