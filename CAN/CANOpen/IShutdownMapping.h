#pragma once

// What the phased shutdown needs of a joystick module's CANopen node mapping: the
// node mapping of the CANopen network implements it and registers itself with the
// shutdown observer.
class IShutdownMapping {
public:
    virtual ~IShutdownMapping() = default;

    // Calls the mapping's shut-down callback, then sets its reset flag.
    virtual void StartShutdown() = 0;
    // Whether the node's heartbeat is present.
    virtual bool IsCommunicating() = 0;
    // Whether no configuration transfer of the node is still pending.
    virtual bool IsConfigurationComplete() = 0;
};
