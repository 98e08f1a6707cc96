#pragma once

#include "CAN/CanMessage.h"
#include "modules/ModuleVisitor.h"

#include <vector>

class OutputModule;

// Collects, in list order, the frames that set every port of every output module (the
// valve modules and the direct module) to 0 (OutputModule::PortsOffFrames). The control
// program sends them straight to the bus on its way out, so that no valve goes on
// driving after it; nothing of them goes through the data store, which may be gone.
class PortsOffVisitor : public ModuleVisitor {
public:
    void VisitDirectModule(DirectModule& module) override;
    void VisitTenPortValveModule(TenPortValveModule& module) override;
    void VisitTwentyPortValveModule(TwentyPortValveModule& module) override;

    const std::vector<CanMessage>& Frames() const { return m_Frames; }

private:
    void Collect(const OutputModule& module);

    std::vector<CanMessage> m_Frames;
};
