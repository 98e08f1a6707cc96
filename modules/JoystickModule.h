#pragma once

#include "modules/Module.h"

class ShutdownObserver;

// A joystick controller, TZLR (57268) or Varkstell (3319085); the module keeps the part
// number it was made with.
// So far its node mapping carries only the node's supervision and heartbeat set-up.
class JoystickModule : public Module {
public:
    static constexpr unsigned int TZLRPartNumber = 57268;
    static constexpr unsigned int VarkstellPartNumber = 3319085;

    JoystickModule(unsigned int partNumber, unsigned int moduleNumber);

    void Accept(ModuleVisitor& visitor) override;
    std::shared_ptr<CANOpenMapping> CreateMapping(std::shared_ptr<DeviceManager> devices) override;

    // The shutdown sequence the node mapping registers with when it is built (not owned).
    void SetShutdownObserver(ShutdownObserver* observer) { m_ShutdownObserver = observer; }
    ShutdownObserver* GetShutdownObserver() const { return m_ShutdownObserver; }

private:
    ShutdownObserver* m_ShutdownObserver = nullptr;
};
