#pragma once

class DirectModule;
class HubModule;
class OxvelModule;
class RX27InputModule;
class JoystickModule;
class OperatorInterfaceModule;
class SimulatorModule;
class TenPortValveModule;
class TwentyPortValveModule;

// Double dispatch over the module list (SystemModuleList::Accept): each module calls
// the operation of its own kind, in list order. Every operation does nothing unless a
// visitor overrides it. The joystick controllers of both makes are JoystickModule; the
// WQE direct module is DirectModule.
class ModuleVisitor {
public:
    virtual ~ModuleVisitor() = default;

    virtual void VisitDirectModule(DirectModule&) {}
    virtual void VisitHubModule(HubModule&) {}
    virtual void VisitOxvelModule(OxvelModule&) {}
    virtual void VisitRX27InputModule(RX27InputModule&) {}
    virtual void VisitJoystickModule(JoystickModule&) {}
    virtual void VisitOperatorInterfaceModule(OperatorInterfaceModule&) {}
    virtual void VisitSimulatorModule(SimulatorModule&) {}
    virtual void VisitTenPortValveModule(TenPortValveModule&) {}
    virtual void VisitTwentyPortValveModule(TwentyPortValveModule&) {}
};
