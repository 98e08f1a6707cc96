/*
 * Each visit to an output module appends that module's ports-off frames to one list, so after a
 * walk of the module list the frames stand in module order.
 */
#include "modules/PortsOffVisitor.h"

#include "modules/DirectModule.h"
#include "modules/TenPortValveModule.h"
#include "modules/TwentyPortValveModule.h"

void PortsOffVisitor::VisitDirectModule(DirectModule& module)
{
    Collect(module);
}

void PortsOffVisitor::VisitTenPortValveModule(TenPortValveModule& module)
{
    Collect(module);
}

void PortsOffVisitor::VisitTwentyPortValveModule(TwentyPortValveModule& module)
{
    Collect(module);
}

void PortsOffVisitor::Collect(const OutputModule& module)
{
    // The frames are never cleared, so a visitor used for a second walk appends the same frames
    // again.
    for (const CanMessage& frame : module.PortsOffFrames())
        m_Frames.push_back(frame);
}
